/*
 * Builds the start failure message from a fixed headline, a blank line and the platform's advice,
 * in a box that the caller owns and has to show.
 */
#include "host/start_failure_box.h"

#include "host/platform_integration.h"

#include <QMessageBox>

QString startFailureText() {
    const QString headline = QStringLiteral("KelmorTV ishga tushmadi.");
    return headline + QStringLiteral("\n\n") + PlatformIntegration::startFailureAdvice();
}

std::unique_ptr<QMessageBox> makeStartFailureBox() {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, QStringLiteral("KelmorTV"),
                                             startFailureText(), QMessageBox::Ok);
    return box;
}
