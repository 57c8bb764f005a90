#pragma once

#include "host/first_frame_source.h"
#include "host/host_window.h"
#include "host/hosted_application.h"

#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

class QMessageBox;

namespace startlog {
class StartLog;
}

// What the command line asks of the host. Every argument also reaches the application unchanged.
struct HostOptions {
    QStringList arguments; // after the program name
    bool fullScreen = false;
    bool version = false;

    // --fullscreen, or KELMOR_TV_FULLSCREEN=1 in the environment (a TV box sets it once for its user).
    static HostOptions parse(const QStringList& arguments, bool fullScreenByDefault);
};

// Runs the program: creates the hidden window and the application, registers the plug-ins, shows the
// window on the first frame (or after the fallback delay), runs the event loop and writes the start log
// on the way. When the window or the application cannot be created it logs why, tells the user with a
// message box and ends with exit code 1.
class HostRunner {
public:
    struct Parts {
        HostedApplicationFactory createApplication;
        std::unique_ptr<FirstFrameSource> frames;
        // Shows the start failure box; the program waits for it to be closed (tests just look at it).
        std::function<void(QMessageBox&)> presentFailure;
        // The native window exists, still hidden (title bar theme and the like).
        std::function<void(QWidget& window)> windowCreated;
    };

    HostRunner(startlog::StartLog& log, HostOptions options, std::chrono::milliseconds firstFrameFallback,
               Parts parts);
    ~HostRunner();
    HostRunner(const HostRunner&) = delete;
    HostRunner& operator=(const HostRunner&) = delete;

    // Everything up to the hidden window waiting for its first frame; false (already reported) on failure.
    bool start();
    // Writes the closing line and takes the window, the application and then the plug-ins down.
    void finish();
    // start, the event loop until the window closes, finish; the process's exit code.
    int run();

    HostWindow* window() const { return m_window.get(); }
    HostedApplication* application() const { return m_application.get(); }

private:
    void log(std::string_view line);
    void fail(bool applicationFailed);

    startlog::StartLog& m_log;
    HostOptions m_options;
    std::chrono::milliseconds m_fallback;
    Parts m_parts;
    // Declared before the window: the window (with the application's widgets) goes first.
    std::unique_ptr<HostedApplication> m_application;
    std::unique_ptr<HostWindow> m_window;
    bool m_finished = false;
};
