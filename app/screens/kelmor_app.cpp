/*
 * Puts the root screen into a titled window without margins, so that it fills the whole area.
 */
#include "app/screens/kelmor_app.h"

#include "app/screens/root_screen.h"

#include <QVBoxLayout>

KelmorApp::KelmorApp(AppContext& context, QWidget* parent)
    : QWidget(parent) {
    setWindowTitle(QStringLiteral("KelmorTV"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new RootScreen(context, this));
}
