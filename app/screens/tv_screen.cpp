#include "app/screens/tv_screen.h"

#include "app/app_context.h"
#include "app/services/screen_service.h"
#include "platform/log/error_boundary.h"

#include <QPalette>

TvScreen::TvScreen(AppContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context) {
    setObjectName(QStringLiteral("tvScreen"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    detach(m_context.get<ScreenService>().setKeepScreenOn(true));
}

TvScreen::~TvScreen() {
    detach(m_context.get<ScreenService>().setKeepScreenOn(false));
}
