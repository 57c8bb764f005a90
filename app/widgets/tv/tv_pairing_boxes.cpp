/*
 * Lays out, paints and hit-tests two dark rounded boxes that sit in the bottom-right corner of the
 * scene. New content goes through placeIn(), which measures the texts and sets the geometry;
 * paint() then draws with the heights and rectangles stored there, so placeIn() has to run first.
 * Both boxes remember the last scene rectangle, so a change of text can place them again without
 * the owner. A hidden box has an empty geometry. The request box also turns a press on one of its
 * buttons into a signal.
 */
#include "app/widgets/tv/tv_pairing_boxes.h"

#include "app/widgets/tv/tv_icons.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
constexpr double kPad = 20;
constexpr double kButtonHeight = 44;
constexpr double kButtonGap = 12;
constexpr double kIcon = 24;
const QColor kAmber(0xFF, 0xB3, 0x00);

QFont overlayFont(int size, QFont::Weight weight, double spacing = 0) {
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(size);
    font.setWeight(weight);
    if (spacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}
} // namespace

PairingCodeBox::PairingCodeBox(QObject* parent)
    : ScenePiece(parent)
    , m_titleFont(overlayFont(16, QFont::Medium))
    , m_pinFont(overlayFont(40, QFont::Bold, 6))
    , m_noticeFont(overlayFont(15, QFont::Normal)) {}

// Unchanged content returns early, so the owner may call this on every refresh without causing a
// repaint.
void PairingCodeBox::setContent(const QString& title, const QString& pin, const QString& notice) {
    if (title == m_title && pin == m_pin && notice == m_notice)
        return;
    // The old rectangle is taken before placeIn() replaces it. A box that shrinks or hides would
    // otherwise leave its former edges on screen.
    const QRectF before = geometry();
    m_title = title;
    m_pin = pin;
    m_notice = notice;
    placeIn(m_scene);
    requestRepaint(before);
    requestRepaint();
}

// Needs the whole scene rectangle, in scene coordinates; the box grows up and to the left from the
// corner.
void PairingCodeBox::placeIn(const QRectF& scene) {
    m_scene = scene;
    if (!isShown()) {
        setGeometry(QRectF());
        return;
    }
    // A notice wins over the pin when both are set, here and in paint().
    if (!m_notice.isEmpty()) {
        const double inner = kNoticeWidth - 2 * 24;
        // The width is fixed, 420 - 48 = 372 for the text, and the wrapped text decides the
        // height. The 10000 is just room enough for the measuring not to be limited by height.
        m_noticeHeight = QFontMetricsF(m_noticeFont)
                             .boundingRect(QRectF(0, 0, inner, 10000), Qt::TextWordWrap, m_notice)
                             .height();
        const double height = 16 + QFontMetricsF(m_titleFont).height() + 8 + m_noticeHeight + 16;
        setGeometry(QRectF(scene.right() - kCornerSpace - kNoticeWidth,
                           scene.bottom() - kCornerSpace - height, kNoticeWidth, height));
        return;
    }
    const QFontMetricsF title(m_titleFont), pin(m_pinFont);
    // The wider of title and code sets the width, with 24 of padding on either side.
    const double width = std::max(title.horizontalAdvance(m_title), pin.horizontalAdvance(m_pin)) + 2 * 24;
    const double height = 16 + title.height() + 6 + pin.height() + 16;
    setGeometry(
        QRectF(scene.right() - kCornerSpace - width, scene.bottom() - kCornerSpace - height, width, height));
}

void PairingCodeBox::paint(QPainter& painter, const QRectF&) {
    if (!isShown())
        return;
    const QRectF r = geometry();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 61), 1));
    painter.setBrush(QColor(0, 0, 0, 191));
    // Half a unit inwards keeps the one-unit outline inside the geometry; outside it, a repaint of
    // the geometry would not cover it.
    painter.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    const QFontMetricsF title(m_titleFont);
    painter.setFont(m_titleFont);
    painter.setPen(QColor(255, 255, 255, 179));
    if (!m_notice.isEmpty()) {
        painter.setPen(kAmber);
        painter.drawText(QRectF(r.x() + 24, r.y() + 16, r.width() - 48, title.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, m_title);
        painter.setFont(m_noticeFont);
        painter.setPen(QColor(255, 255, 255, 217));
        // These offsets repeat the sums in placeIn(): 16, the title, 8, the notice, 16. Change
        // them together.
        painter.drawText(QRectF(r.x() + 24, r.y() + 16 + title.height() + 8, r.width() - 48, m_noticeHeight),
                         Qt::TextWordWrap, m_notice);
        painter.restore();
        return;
    }
    painter.drawText(QRectF(r.x(), r.y() + 16, r.width(), title.height()),
                     Qt::AlignHCenter | Qt::AlignVCenter, m_title);
    painter.setFont(m_pinFont);
    painter.setPen(Qt::white);
    const QFontMetricsF pin(m_pinFont);
    // The spacing after the last digit would push the code off centre.
    painter.drawText(QRectF(r.x() + 3, r.y() + 16 + title.height() + 6, r.width(), pin.height()),
                     Qt::AlignHCenter | Qt::AlignVCenter, m_pin);
    painter.restore();
}

PairingRequestBox::PairingRequestBox(QObject* parent)
    : ScenePiece(parent)
    , m_titleFont(overlayFont(20, QFont::Bold))
    , m_whoFont(overlayFont(16, QFont::DemiBold))
    , m_bodyFont(overlayFont(15, QFont::Normal))
    , m_buttonFont(overlayFont(15, QFont::Bold, 1)) {}

// Texts are compared too, so a second requester replaces the first while the box stays open.
void PairingRequestBox::setShown(bool shown, const Texts& texts) {
    if (shown == m_shown && texts == m_texts)
        return;
    const QRectF before = geometry();
    m_shown = shown;
    m_texts = texts;
    placeIn(m_scene);
    requestRepaint(before);
    requestRepaint();
}

void PairingRequestBox::placeIn(const QRectF& scene) {
    m_scene = scene;
    if (!m_shown) {
        setGeometry(QRectF());
        // Clearing the buttons along with the geometry leaves no old hit areas behind.
        m_deny = m_allow = QRectF();
        return;
    }
    const double inner = kWidth - 2 * kPad;
    // Includes the gap of 8 below the name, which paint() takes off again; without a name both
    // vanish. The name may break anywhere, so a long one without spaces still fits the width.
    m_whoHeight = m_texts.who.isEmpty()
                      ? 0
                      : QFontMetricsF(m_whoFont)
                                .boundingRect(QRectF(0, 0, inner, 10000), Qt::TextWrapAnywhere, m_texts.who)
                                .height() +
                            8;
    m_bodyHeight = QFontMetricsF(m_bodyFont)
                       .boundingRect(QRectF(0, 0, inner, 10000), Qt::TextWordWrap, m_texts.body)
                       .height();
    // Fixed parts add up to 20 + 24 + 12 + 18 + 44 + 20 = 138; the two measured texts come on top.
    const double height = kPad + kIcon + 12 + m_whoHeight + m_bodyHeight + 18 + kButtonHeight + kPad;
    const QRectF r(scene.right() - kCornerSpace - kWidth, scene.bottom() - kCornerSpace - height, kWidth,
                   height);
    // With 380 inside the padding each button is (380 - 12) / 2 = 184 wide: deny spans 20 to 204
    // from the left edge, allow 216 to 400.
    const double buttonWidth = (inner - kButtonGap) / 2;
    const double buttonTop = r.bottom() - kPad - kButtonHeight;
    m_deny = QRectF(r.x() + kPad, buttonTop, buttonWidth, kButtonHeight);
    m_allow = QRectF(m_deny.right() + kButtonGap, buttonTop, buttonWidth, kButtonHeight);
    setGeometry(r);
}

// Returns whether the press was used up. A press on the box beside the buttons counts as used but
// emits nothing, so it does not reach what lies beneath.
bool PairingRequestBox::press(const QPointF& point) {
    if (!m_shown)
        return false;
    if (m_deny.contains(point)) {
        Q_EMIT denied();
        return true;
    }
    if (m_allow.contains(point)) {
        Q_EMIT allowed();
        return true;
    }
    return geometry().contains(point);
}

void PairingRequestBox::paint(QPainter& painter, const QRectF&) {
    if (!m_shown)
        return;
    const QRectF r = geometry();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kAmber, 2));
    painter.setBrush(QColor(0, 0, 0, 217));
    // Inset by half the pen width of 2, so the outline stays within the geometry.
    painter.drawRoundedRect(r.adjusted(1, 1, -1, -1), 16, 16);

    tvicons::devices(painter, QRectF(r.x() + kPad, r.y() + kPad, kIcon, kIcon), kAmber);
    painter.setFont(m_titleFont);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(r.x() + kPad + kIcon + 10, r.y() + kPad, kWidth - 2 * kPad - kIcon - 10, kIcon),
                     Qt::AlignLeft | Qt::AlignVCenter, m_texts.title);
    if (!m_texts.who.isEmpty()) {
        painter.setFont(m_whoFont);
        painter.setPen(kAmber);
        painter.drawText(QRectF(r.x() + kPad, r.y() + kPad + kIcon + 12, kWidth - 2 * kPad, m_whoHeight - 8),
                         Qt::TextWrapAnywhere, m_texts.who);
    }
    painter.setFont(m_bodyFont);
    painter.setPen(QColor(255, 255, 255, 204));
    painter.drawText(
        QRectF(r.x() + kPad, r.y() + kPad + kIcon + 12 + m_whoHeight, kWidth - 2 * kPad, m_bodyHeight),
        Qt::TextWordWrap, m_texts.body);

    painter.setFont(m_buttonFont);
    painter.setPen(QPen(QColor(255, 255, 255, 153), 1));
    painter.setBrush(Qt::NoBrush);
    // Both buttons are drawn from the rectangles press() tests, so what is seen and what reacts
    // stay the same.
    painter.drawRoundedRect(m_deny.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.setPen(Qt::white);
    painter.drawText(m_deny, Qt::AlignCenter, m_texts.deny);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kAmber);
    painter.drawRoundedRect(m_allow, 10, 10);
    painter.setPen(Qt::black);
    painter.drawText(m_allow, Qt::AlignCenter, m_texts.allow);
    painter.restore();
}
