/*
 * Takes the program from parsed options to an exit code. run() calls start(), which creates the
 * hidden window, then the application, embeds its root widget and begins the wait for the first
 * frame; the event loop follows, and finish() takes everything down. The failures start() detects
 * go through fail(), which drops both objects before it shows the message box, and run() then
 * returns 1 without entering the loop.
 */
#include "host/host_runner.h"

#include "host/first_frame_source.h"
#include "host/start_failure_box.h"
#include "host/start_log.h"
#include "platform/log/error_boundary.h"
#include "platform/log/log.h"

#include <QApplication>
#include <QMessageBox>
#include <QWindow>

HostOptions HostOptions::parse(const QStringList& arguments, bool fullScreenByDefault) {
    HostOptions options;
    options.arguments = arguments;
    options.fullScreen = fullScreenByDefault || arguments.contains(QStringLiteral("--fullscreen"));
    // Tested last, so --windowed wins over both --fullscreen and the default.
    if (arguments.contains(QStringLiteral("--windowed")))
        options.fullScreen = false;
    options.version = arguments.contains(QStringLiteral("--version"));
    return options;
}

HostRunner::HostRunner(startlog::StartLog& log, HostOptions options,
                       std::chrono::milliseconds firstFrameFallback, Parts parts)
    : m_log(log)
    , m_options(std::move(options))
    , m_fallback(firstFrameFallback)
    , m_parts(std::move(parts)) {
    if (!m_parts.frames)
        m_parts.frames = std::make_unique<RenderedFirstFrame>();
    if (!m_parts.presentFailure)
        m_parts.presentFailure = [](QMessageBox& box) { box.exec(); };
}

HostRunner::~HostRunner() {
    // The window owns the embedded root, so its widgets go while the application they were built
    // from still exists.
    m_window.reset();
    m_application.reset();
}

void HostRunner::log(std::string_view line) {
    m_log.write(line);
    debugLog(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
}

bool HostRunner::start() {
    const auto mode = m_options.fullScreen ? HostWindow::ShowMode::fullScreen : HostWindow::ShowMode::normal;
    m_window = std::make_unique<HostWindow>(mode, m_fallback, [this](const QString& reason) {
        log(std::string(startlog::kShownPrefix) + reason.toStdString());
    });
    // The native window exists from here on, still hidden.
    m_window->winId();
    // winId() above asks for the native window; a missing platform handle means it was not
    // created.
    if (!m_window->windowHandle() || !m_window->windowHandle()->handle()) {
        fail(false);
        return false;
    }
    if (m_parts.windowCreated)
        m_parts.windowCreated(*m_window);

    try {
        m_application = m_parts.createApplication(m_options.arguments);
        // A null result is thrown too, so it is reported and cleaned up like an exception from the
        // factory.
        if (!m_application)
            throw std::runtime_error("no application");
    } catch (...) {
        reportUncaught(std::current_exception());
        fail(true);
        return false;
    }
    log(startlog::kEngineReady);
    m_application->registerPlugins();

    try {
        QWidget* root = m_application->createRoot();
        if (!root)
            throw std::runtime_error("no root widget");
        m_window->embed(root);
    } catch (...) {
        reportUncaught(std::current_exception());
        fail(true);
        return false;
    }
    m_window->awaitFirstFrame(*m_parts.frames);
    return true;
}

void HostRunner::fail(bool applicationFailed) {
    if (applicationFailed)
        log(startlog::kEngineFailed);
    log(startlog::kWindowFailed);
    m_window.reset();
    m_application.reset();
    auto box = makeStartFailureBox();
    m_parts.presentFailure(*box);
}

void HostRunner::finish() {
    // After a failed start() there is no application, and a second call finds m_finished set, so
    // the closing line is written at most once.
    if (m_finished || !m_application)
        return;
    m_finished = true;
    log(startlog::kClosed);
    m_window.reset();
    m_application->settle();
    m_application.reset();
}

int HostRunner::run() {
    if (!start())
        return 1;
    QApplication::exec();
    finish();
    return 0;
}
