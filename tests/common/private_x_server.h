#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace kelmor::test {

// An X server of the test's own (Xvfb), on a display number the server picks itself. display is empty
// when Xvfb is not installed or did not start.
struct PrivateXServer {
    explicit PrivateXServer(const QString& screen = QStringLiteral("640x480x24")) {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return;
        server.setProgram(QStringLiteral("Xvfb"));
        server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), screen});
        server.start();
        if (server.waitForStarted(5000) && server.waitForReadyRead(15000))
            display = QStringLiteral(":") + QString::fromUtf8(server.readLine()).trimmed();
    }
    ~PrivateXServer() {
        server.terminate();
        if (!server.waitForFinished(3000))
            server.kill();
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    QProcess server;
    QString display;
};

} // namespace kelmor::test
