#include "tests/common/test_registry.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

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

    QCoreApplication::setApplicationName(QStringLiteral("KelmorTV"));
    QApplication app(argc, argv);

    QStringList args = app.arguments();
    QString only;
    if (const auto i = args.indexOf(QStringLiteral("-class")); i >= 0 && i + 1 < args.size()) {
        only = args.at(i + 1);
        args.remove(i, 2);
    }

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
    if (qEnvironmentVariableIsSet("KELMOR_SANITIZED")) {
        // Every test object is gone by now. Under the sanitizers' timing, the sound server client inside
        // Qt Multimedia can trip its own main-loop assertion while it is torn down at exit (an abort
        // after every test passed), so a sanitized run ends here without the library teardown.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}
