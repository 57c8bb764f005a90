/*
 * Paints the header strip: a title on the left and, from the right edge inwards, the clock, the
 * address and the weather. A change of settings, weather or address goes through refreshFonts(),
 * which lays out the texts, and then relayout(), which shares out the width; the order matters
 * because the rectangles come from the measured lines. The clock is a piece of its own inside the
 * header and forms the moving part, so a new minute does not disturb the still part with
 * everything else.
 */
#include "app/widgets/tv/tv_header.h"

#include "app/widgets/tv/tv_icons.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

TvClock::TvClock(std::function<QDateTime()> now, QObject* parent)
    : ScenePiece(parent)
    , m_now(std::move(now)) {
    // The timer ticks each second but tick() repaints only on a new text, so the display changes
    // within about a second of the minute.
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &TvClock::tick);
    m_timer.start();
    // Only the text is set here; setStyle() lays it out once the font is known, and paint() draws
    // nothing while the line is empty.
    m_text = m_now().toString(QStringLiteral("HH:mm"));
}

void TvClock::setStyle(const QFont& font, QColor colour) {
    m_font = font;
    m_colour = colour;
    const QFontMetricsF metrics(font);
    // The box is sized for the widest digit, so the clock's neighbours stay put as the time
    // changes. With digits up to 20 wide and a colon of 8 it is 88, plus any absolute letter
    // spacing.
    double digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, metrics.horizontalAdvance(QChar(c)));
    m_boxWidth =
        std::ceil(4 * digit + metrics.horizontalAdvance(QChar(u':')) +
                  (font.letterSpacingType() == QFont::AbsoluteSpacing ? 4 * font.letterSpacing() : 0));
    // No repaint is asked for here; the header's relayout() does that after setting the style.
    m_line = tvpaint::layoutLine(m_text, m_font);
}

void TvClock::tick() {
    const QString text = m_now().toString(QStringLiteral("HH:mm"));
    // Most ticks end here, without a new layout or a repaint.
    if (text == m_text)
        return;
    m_text = text;
    m_line = tvpaint::layoutLine(m_text, m_font);
    ++m_repaints;
    requestRepaint();
}

void TvClock::paint(QPainter& painter, const QRectF&) {
    const QRectF box = geometry();
    if (box.isEmpty() || m_line.isEmpty())
        return;
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setPen(m_colour);
    painter.setFont(m_line.font);
    // Aligned to the right, so a narrow time such as 11:11 leaves its spare room on the left.
    // Whole pixels keep the text sharp.
    const QPointF at(std::round(box.right() - m_line.size.width()),
                     std::round(box.center().y() - m_line.size.height() / 2));
    painter.drawStaticText(at, m_line.text);
    painter.restore();
}

TvHeader::TvHeader(FontProvider& fonts, std::function<QDateTime()> now, QObject* parent)
    : ScenePiece(parent)
    , m_fonts(fonts)
    , m_clock(std::move(now)) {
    // Passes on the clock's own rectangle, so a new minute repaints that part and not the whole
    // header.
    connect(&m_clock, &ScenePiece::repaintNeeded, this, &ScenePiece::repaintNeeded);
}

void TvHeader::setSettings(const SettingsState& settings) {
    // Taken over without a comparison, so this call always lays out everything again.
    m_settings = settings;
    refreshFonts();
}

void TvHeader::setWeather(const QString& text) {
    if (text == m_weather)
        return;
    m_weather = text;
    refreshFonts();
}

void TvHeader::setAddress(const QString& address) {
    if (address == m_address)
        return;
    m_address = address;
    refreshFonts();
}

void TvHeader::refreshFonts() {
    const SettingsState& s = m_settings;
    m_text = tvpaint::layoutLine(s.headerText,
                                 tvpaint::font(m_fonts, s.fontFamily, s.headerFontSize, QFont::Black, 2));
    m_weatherLine =
        tvpaint::layoutLine(m_weather, tvpaint::font(m_fonts, s.fontFamily, s.weatherFontSize, QFont::Bold));
    m_weatherIcon = tvpaint::drawSize(s.weatherFontSize);
    const double small = tvpaint::drawSize(tvpaint::drawSize(s.headerFontSize) * 0.7);
    // An empty address gives an empty line, not a bare prefix.
    m_addressLine = tvpaint::layoutLine(m_address.isEmpty() ? QString() : QStringLiteral("IP: ") + m_address,
                                        tvpaint::font(m_fonts, s.fontFamily, small, QFont::Bold));
    m_addressIcon = small;
    // Must come before relayout(), which reads the clock's box width.
    m_clock.setStyle(tvpaint::font(m_fonts, s.fontFamily, s.clockFontSize, QFont::Bold),
                     tvpaint::argb(s.clockColor));
    relayout();
}

void TvHeader::relayout() {
    const QRectF box = geometry();
    // The left edge of what is already taken. It moves left with each item shown, so a hidden item
    // leaves no gap.
    double right = box.right() - kSideSpace;
    if (m_settings.showClock) {
        const QRectF clock(right - m_clock.boxWidth(), box.y(), m_clock.boxWidth(), box.height());
        m_clock.setGeometry(clock);
        right = clock.left();
    } else {
        // An empty geometry makes the clock's paint() return at once, so its ticks draw nothing
        // while it is hidden.
        m_clock.setGeometry(QRectF());
    }
    // Emptied first because paintStill() tells from this rectangle whether to draw the address;
    // the weather works the same way.
    m_addressRect = QRectF();
    if (m_settings.showIp && !m_address.isEmpty()) {
        // An icon of 20 and a text of 150 take 20 + 8 + 150 = 178. The same 8 is added again in
        // paintStill() to place the text.
        const double width = m_addressIcon + 8 + m_addressLine.size.width();
        right -= kAfterAddress;
        m_addressRect = QRectF(right - width, box.y(), width, box.height());
        right = m_addressRect.left();
    }
    m_weatherRect = QRectF();
    if (m_settings.showWeather && !m_weather.isEmpty()) {
        const double width = m_weatherIcon + 8 + m_weatherLine.size.width();
        right -= kAfterWeather;
        m_weatherRect = QRectF(right - width, box.y(), width, box.height());
        right = m_weatherRect.left();
    }
    const double left = box.x() + kSideSpace;
    // The title gets what is left, less 16 to keep it off its neighbour. If right is 100 and left
    // is 90, the result of -6 becomes 0 and the title is not drawn.
    m_textSpace = QRectF(left, box.y(), std::max(0.0, right - 16 - left), box.height());
    // Asked for even when no rectangle moved, since colours or texts may have changed.
    requestStillRepaint();
}

void TvHeader::paint(QPainter& painter, const QRectF& dirty) {
    paintStill(painter, dirty);
    paintMoving(painter, dirty);
}

void TvHeader::paintMoving(QPainter& painter, const QRectF& dirty) {
    // A repaint that misses the clock's rectangle skips it.
    if (!m_settings.showClock || geometry().isEmpty() || !m_clock.geometry().intersects(dirty))
        return;
    painter.save();
    painter.setClipRect(geometry(), Qt::IntersectClip);
    m_clock.paint(painter, dirty);
    painter.restore();
}

void TvHeader::paintStill(QPainter& painter, const QRectF&) {
    const QRectF box = geometry();
    if (box.isEmpty())
        return;
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    painter.fillRect(box, tvpaint::withOpacity(m_settings.headerBgColor, m_settings.headerOpacity));
    painter.fillRect(QRectF(box.x(), box.bottom() - 1, box.width(), 1), QColor(255, 255, 255, 13));

    // Rounded to whole pixels, so texts and icons of different heights are centred without
    // blurring.
    auto middle = [&](double height) { return std::round(box.center().y() - height / 2); };
    if (!m_text.isEmpty() && m_textSpace.width() > 0) {
        painter.save();
        // A title too long for its space is cut off here instead of running under the weather or
        // the address. The inner save and restore keep this clip from the items drawn after it.
        painter.setClipRect(m_textSpace, Qt::IntersectClip);
        painter.setPen(tvpaint::argb(m_settings.headerTextColor));
        painter.setFont(m_text.font);
        painter.drawStaticText(QPointF(m_textSpace.x(), middle(m_text.size.height())), m_text.text);
        painter.restore();
    }
    if (!m_weatherRect.isEmpty()) {
        QColor icon = tvpaint::argb(m_settings.weatherColor);
        // Multiplied, not replaced, so a transparent colour from the settings stays transparent:
        // an alpha of 0.5 becomes 0.35.
        icon.setAlphaF(icon.alphaF() * 0.7);
        tvicons::cloud(painter,
                       QRectF(m_weatherRect.x(), middle(m_weatherIcon), m_weatherIcon, m_weatherIcon), icon);
        painter.setPen(tvpaint::argb(m_settings.weatherColor));
        painter.setFont(m_weatherLine.font);
        painter.drawStaticText(
            QPointF(m_weatherRect.x() + m_weatherIcon + 8, middle(m_weatherLine.size.height())),
            m_weatherLine.text);
    }
    if (!m_addressRect.isEmpty()) {
        tvicons::network(painter,
                         QRectF(m_addressRect.x(), middle(m_addressIcon), m_addressIcon, m_addressIcon),
                         QColor(255, 255, 255, 179));
        painter.setPen(Qt::white);
        painter.setFont(m_addressLine.font);
        painter.drawStaticText(
            QPointF(m_addressRect.x() + m_addressIcon + 8, middle(m_addressLine.size.height())),
            m_addressLine.text);
    }
    painter.restore();
}
