#include "host/start_failure_box.h"

#include <QMessageBox>

QString startFailureText() {
    const QString headline = QStringLiteral("KelmorTV ishga tushmadi.");
#ifdef Q_OS_WIN
    const QString advice = QStringLiteral(
        "Microsoft Visual C++ kutubxonalari o'rnatilganini va dastur papkasi to'liq ko'chirilganini tekshiring.");
#else
    const QString advice =
        QStringLiteral("kelmor-tv paketi va u talab qiladigan paketlar to'liq o'rnatilganini tekshiring.");
#endif
    return headline + QStringLiteral("\n\n") + advice;
}

std::unique_ptr<QMessageBox> makeStartFailureBox() {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, QStringLiteral("KelmorTV"),
                                             startFailureText(), QMessageBox::Ok);
    return box;
}
