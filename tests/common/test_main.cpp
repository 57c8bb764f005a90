#include "tests/common/crash_report.h"
#include "tests/common/test_registry.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#endif

// Under AddressSanitizer the leak checker is asked for explicitly, since a sanitized run ends without
// the exit handlers that would run it.
#if defined(__SANITIZE_ADDRESS__)
#define KELMOR_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELMOR_LEAK_CHECK 1
#endif
#endif
#ifdef KELMOR_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

std::vector<kelmor::test::Registration>& kelmor::test::registry() {
    static std::vector<Registration> all;
    return all;
}

int main(int argc, char** argv) {
    // Every run gets a home of its own, so preferences and media never touch the developer's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", (home.path() + QStringLiteral("/Documents")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A test function that hangs ends after three minutes, with its stack (the test library aborts).
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "180000");
    // Sanitized runs print their own stacks at a fault; elsewhere our crash report does.
    const bool sanitized = qEnvironmentVariableIsSet("KELMOR_SANITIZED");
    if (!sanitized)
        installCrashReport();

    QCoreApplication::setApplicationName(QStringLiteral("KelmorTV"));
    auto app = std::make_unique<QApplication>(argc, argv);

    QStringList args = app->arguments();
    QString only;
    if (const auto i = args.indexOf(QStringLiteral("-class")); i >= 0 && i + 1 < args.size()) {
        only = args.at(i + 1);
        args.remove(i, 2);
    }

    // A run that fails (a crash, an abort from a sanitizer, a test function over its time limit) must end
    // there: the test library's own crash handler, installed again by every test class, can hang in its
    // debugger or catch its own abort over and over until the time-out.
    args.append(QStringLiteral("-nocrashhandler"));

    int failures = 0;
    int ran = 0;
    for (const auto& registration : kelmor::test::registry()) {
        if (!only.isEmpty() && only != QLatin1String(registration.name))
            continue;
        auto test = registration.make();
        failures += QTest::qExec(test.get(), args);
        ++ran;
    }
    std::printf("%d test classes, %d with failures\n", ran, failures);
    const int status = failures == 0 && ran > 0 ? 0 : 1;
#ifdef _WIN32
    // The libraries' own teardown at process exit can hang: libstdc++ deletes its thread key there, and
    // the thread library's key lock may still count a reader from threads that ended at the same time
    // (the thread pool's, let go together when the application goes), so the process never ends after
    // every test passed. Everything of ours is gone by then: the application, its threads (joined), the
    // temporary home; the process ends there without the libraries' exit handlers.
    app.reset();
    home.remove();
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), UINT(status));
#endif
    if (sanitized) {
        // Every test object is gone by now. Under the sanitizers' timing, the sound server client inside
        // Qt Multimedia can trip its own main-loop assertion while it is torn down at exit (an abort
        // after every test passed), so a sanitized run ends here without the library teardown. That
        // also skips the leak checker's exit handler, so it runs here: a leak still fails the run.
#ifdef KELMOR_LEAK_CHECK
        // The application goes first, with its timers and queued calls: what only they kept alive
        // (a coroutine parked until a time limit nobody will reach) is then found too. A leak found
        // ends the process with an abort, which the test library's crash handler, left behind by the
        // last test class, would catch over and over until the time-out.
        // With leak detection off (detect_leaks=0) nothing changes: the application stays up to the end.
        if (!qgetenv("ASAN_OPTIONS").contains("detect_leaks=0")) {
            // What the last test let go of ends from the event loop (coroutines woken because their
            // sender or owner went, deferred deletes): that much runs first, timers do not.
            for (int round = 0; round < 3; ++round) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QCoreApplication::processEvents();
            }
            app.reset();
            std::signal(SIGABRT, SIG_DFL);
            std::fflush(stdout);
            std::fflush(stderr);
            __lsan_do_leak_check();
        }
#endif
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}
