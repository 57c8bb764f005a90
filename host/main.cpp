/*
 * Wires the process together and returns the runner's exit code. A --version argument is answered
 * before anything else is created. Otherwise the start log opens first, a temporary message
 * handler covers the construction of the toolkit application, termination signals are tied to the
 * event loop, and HostRunner receives the application factory and the window hook and runs to the
 * end.
 */
#include "app/durations.h"
#include "app/guarded_application.h"
#include "host/host_runner.h"
#include "host/kelmor_hosted_application.h"
#include "host/platform_integration.h"
#include "host/quit_on_signal.h"
#include "host/start_log.h"

#include <QByteArray>

#include <cstdio>
#include <cstring>

namespace {

// Set only around the construction of GuardedApplication: a Qt message handler is a plain function
// and cannot capture the log.
startlog::StartLog* g_log = nullptr;
QtMessageHandler g_previousHandler = nullptr;

// While the toolkit comes up, a fatal message (no display, no platform plug-in) ends the process
// before any window exists: the start log says so first.
void startupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg && g_log)
        g_log->write(startlog::kWindowFailed);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Reads argv directly, so the version can be printed without a display.
bool asksForVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (asksForVersion(argc, argv)) {
        std::printf("KelmorTV %s\n", KELMOR_VERSION);
        return 0;
    }

    // Console, COM and DPI awareness on Windows; nothing on Linux.
    const auto integration = PlatformIntegration::create();
    startlog::StartLog log(startlog::defaultFolder());
    log.write(startlog::kStarted);

    QCoreApplication::setApplicationName(QStringLiteral("KelmorTV"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KELMOR_VERSION));
    g_log = &log;
    g_previousHandler = qInstallMessageHandler(startupMessageHandler);
    GuardedApplication application(argc, argv);
    qInstallMessageHandler(g_previousHandler);
    g_log = nullptr;
    quitEventLoopOnTermination();

    // Only the exact value 1 counts; an unset or empty variable, or "true", leaves the default
    // windowed.
    const bool fullScreenByDefault = qEnvironmentVariable("KELMOR_TV_FULLSCREEN") == QLatin1String("1");
    auto options = HostOptions::parse(application.arguments().mid(1), fullScreenByDefault);

    HostRunner::Parts parts;
    parts.createApplication = [](const QStringList& arguments) {
        return std::make_unique<KelmorHostedApplication>(arguments,
                                                         KelmorHostedApplication::standardPlugins());
    };
    // Captures integration by reference, which holds because it is declared before runner and
    // outlives it.
    parts.windowCreated = [&integration](QWidget& window) { integration->windowCreated(window); };
    HostRunner runner(log, std::move(options), Durations{}.hostFirstFrameFallback, std::move(parts));
    return runner.run();
}
