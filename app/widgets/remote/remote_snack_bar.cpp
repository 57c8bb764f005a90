/*
 * Floats a label over its parent, outside any layout. Showing a message places and raises it and
 * starts a single-shot timer that hides it, and an event filter on the parent places it again on a
 * resize.
 */
#include "app/widgets/remote/remote_snack_bar.h"

#include "app/theme/theme.h"

#include <QEvent>

RemoteSnackBar::RemoteSnackBar(std::chrono::milliseconds visibleFor, QWidget* parent)
    : QLabel(parent) {
    const ColorScheme& c = Theme::scheme();
    setWordWrap(true);
    // Failures read out here are often the TV's own words: text, never markup.
    setTextFormat(Qt::PlainText);
    setObjectName(QStringLiteral("remoteSnackBar"));
    setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: %2; border-radius: 6px; padding: 12px 16px; }")
            .arg(c.onSurface.name(), c.surface.name()));
    m_hide.setSingleShot(true);
    m_hide.setInterval(visibleFor);
    connect(&m_hide, &QTimer::timeout, this, &QWidget::hide);
    // The parent is required; it must not be null.
    parent->installEventFilter(this);
    hide();
}

void RemoteSnackBar::showMessage(const QString& text) {
    setText(text);
    // Placed after the text is set, because the height depends on it.
    place();
    show();
    raise();
    m_hide.start();
}

bool RemoteSnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize && isVisible())
        place();
    return QLabel::eventFilter(watched, event);
}

void RemoteSnackBar::place() {
    const QWidget* host = parentWidget();
    // A parent 400 wide gives a bar of 376 at x 12; one 1000 wide gives 600 at x 200.
    const int width = std::min(host->width() - 24, 600);
    const int height = heightForWidth(width);
    setGeometry((host->width() - width) / 2, host->height() - height - 16, width, height);
}
