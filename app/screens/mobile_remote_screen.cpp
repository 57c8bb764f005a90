/*
 * Builds an empty widget that is known by its object name.
 */
#include "app/screens/mobile_remote_screen.h"

MobileRemoteScreen::MobileRemoteScreen(AppContext&, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("mobileRemoteScreen"));
}
