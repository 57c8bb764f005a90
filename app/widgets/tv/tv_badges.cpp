/*
 * Lays out and paints up to two rounded pills, side by side and aligned at the bottom. New content
 * or a new scene rectangle goes through placeIn(), which measures the texts, stores one rectangle
 * per pill and makes their union the geometry of the piece. Painting reuses those rectangles, so
 * the paddings and lead widths used for measuring and drawing must agree. The pills have no still
 * part and are drawn whole with the moving parts.
 */
#include "app/widgets/tv/tv_badges.h"

#include "app/data/app_strings.h"
#include "app/widgets/tv/tv_icons.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
// These enter both pillSize() and the offsets in paint(); a change to one use alone would shift
// the text out of its pill.
constexpr double kPadX = 14;
constexpr double kPadY = 8;
constexpr double kDot = 10;
constexpr double kLeadGap = 8;
} // namespace

TvBadges::Look TvBadges::connectionLook(KelmorConnectionStatus status, const AppStrings& strings) {
    const QColor grey(0x9E, 0x9E, 0x9E), amber(0xFF, 0xB3, 0x00), green(0x4C, 0xAF, 0x50),
        red(0xF4, 0x43, 0x36);
    switch (status) {
    case KelmorConnectionStatus::idle:
        return {grey, strings.statusNotConfigured(), false};
    case KelmorConnectionStatus::connecting:
    case KelmorConnectionStatus::reconnecting:
        return {amber, strings.statusConnecting(), false};
    case KelmorConnectionStatus::connected:
        return {green, QStringLiteral("Kelmor"), true};
    case KelmorConnectionStatus::failed:
        return {red, strings.statusNoConnection(), false};
    }
    // Reached only by a value outside the listed ones, which is shown as not configured.
    return {grey, strings.statusNotConfigured(), false};
}

TvBadges::TvBadges(QObject* parent)
    : ScenePiece(parent) {
    m_font = QFont(QStringLiteral("Inter"));
    m_font.setPixelSize(16);
    m_font.setWeight(QFont::DemiBold);
}

void TvBadges::setContent(std::optional<Look> connection, const QString& address) {
    const bool same =
        address == m_address && connection.has_value() == m_connection.has_value() &&
        (!connection || (connection->dot == m_connection->dot && connection->text == m_connection->text &&
                         connection->subdued == m_connection->subdued));
    if (same)
        return;
    // Taken before placeIn() replaces it: when a pill shrinks or goes away, the old area must be
    // repainted as well.
    const QRectF before = geometry();
    m_connection = std::move(connection);
    m_address = address;
    placeIn(m_scene);
    requestRepaint(before);
    // Needed when the geometry stays the same, for example if only the dot's colour changed,
    // because setGeometry() then does nothing.
    requestRepaint();
}

QSizeF TvBadges::pillSize(const QString& text, double lead) const {
    const QFontMetricsF metrics(m_font);
    // With a lead of 10, a text 100 wide and a line height of 20, the pill is 14 + 10 + 8 + 100 +
    // 14 = 146 wide and 36 high.
    return {kPadX + lead + kLeadGap + metrics.horizontalAdvance(text) + kPadX, metrics.height() + 2 * kPadY};
}

void TvBadges::placeIn(const QRectF& scene) {
    // Remembered so that setContent() can place the pills again without the caller.
    m_scene = scene;
    double x = scene.left() + kCornerSpace;
    const double bottom = scene.bottom() - kCornerSpace;
    // Cleared first, so an absent pill leaves an empty rectangle; without a connection, x is not
    // moved and the address takes the corner.
    m_connectionRect = QRectF();
    m_addressRect = QRectF();
    if (m_connection) {
        const QSizeF size = pillSize(m_connection->text, kDot);
        m_connectionRect = QRectF(QPointF(x, bottom - size.height()), size);
        x = m_connectionRect.right() + kGap;
    }
    if (!m_address.isEmpty()) {
        // The lead of 16 is the side of the network icon drawn in paint().
        const QSizeF size = pillSize(m_address, 16);
        m_addressRect = QRectF(QPointF(x, bottom - size.height()), size);
    }
    setGeometry(m_connectionRect.united(m_addressRect));
}

void TvBadges::paint(QPainter& painter, const QRectF&) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(m_font);
    auto pill = [&](const QRectF& r, QColor border, bool subdued) {
        painter.setPen(QPen(border, 1));
        painter.setBrush(QColor(0, 0, 0, subdued ? 89 : 191));
        // Half a pixel inwards on each side, so the one-pixel border lies inside the rectangle and
        // is not cut off by a repaint of the geometry.
        painter.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
    };
    if (m_connection) {
        const QRectF r = m_connectionRect;
        QColor border = m_connection->dot;
        border.setAlphaF(m_connection->subdued ? 0.3 : 0.7);
        pill(r, border, m_connection->subdued);
        // Without this the dot would get the pill's border as an outline.
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_connection->dot);
        painter.drawEllipse(QRectF(r.x() + kPadX, r.center().y() - kDot / 2, kDot, kDot));
        painter.setPen(m_connection->subdued ? QColor(255, 255, 255, 179) : QColor(Qt::white));
        // The rectangle keeps the full pill width though it starts after the dot; the text is
        // left-aligned, so the surplus does not move it.
        painter.drawText(QRectF(r.x() + kPadX + kDot + kLeadGap, r.y(), r.width(), r.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, m_connection->text);
    }
    if (!m_addressRect.isEmpty()) {
        const QRectF r = m_addressRect;
        pill(r, QColor(255, 255, 255, 46), true);
        tvicons::network(painter, QRectF(r.x() + kPadX, r.center().y() - 8, 16, 16),
                         QColor(255, 255, 255, 179));
        painter.setPen(QColor(255, 255, 255, 179));
        painter.drawText(QRectF(r.x() + kPadX + 16 + kLeadGap, r.y(), r.width(), r.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, m_address);
    }
    painter.restore();
}
