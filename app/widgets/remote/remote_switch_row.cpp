/*
 * Puts a title and an optional subtitle beside a check box that is painted as a switch. The check
 * box holds the only copy of the on/off state: a toggle by the user passes from it to the row's
 * own toggled(), while setChecked() changes it silently. The title and subtitle are also given to
 * the switch as its accessible name and description.
 */
#include "app/widgets/remote/remote_switch_row.h"

#include "app/theme/theme.h"
#include "app/widgets/remote/remote_blocks.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>

namespace {

// An on/off switch: a rounded track with a round knob at the left (off) or right (on) end. A check box
// underneath, so keyboard focus, the space key and toggled() behave as everywhere else.
class SwitchBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

    // The 4 extra pixels leave room for the focus ring, which is drawn 2 pixels outside the track
    // on each side.
    QSize sizeHint() const override { return {kWidth + 4, kHeight + 4}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // A check box normally reacts only where its style draws the indicator and the text; here the
    // whole widget takes the click.
    bool hitButton(const QPoint& point) const override { return rect().contains(point); }

    void paintEvent(QPaintEvent*) override {
        const ColorScheme& c = Theme::scheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(QPointF((width() - kWidth) / 2.0, (height() - kHeight) / 2.0),
                           QSizeF(kWidth, kHeight));
        const bool on = isChecked();
        QColor fill = on ? c.primary : c.surfaceVariant;
        QColor border = on ? c.primary : c.outline;
        QColor knob = on ? c.onPrimary : c.outline;
        // The colours are copies, so fading them leaves the scheme as it is.
        if (!isEnabled()) {
            for (QColor* colour : {&fill, &border, &knob})
                colour->setAlphaF(0.38);
        }
        painter.setPen(QPen(border, 2));
        painter.setBrush(fill);
        // The pen is 2 wide and centred on the outline, so pulling the outline in by 1 keeps the
        // stroke within the track.
        painter.drawRoundedRect(track.adjusted(1, 1, -1, -1), kHeight / 2.0 - 1, kHeight / 2.0 - 1);
        // The knob is 20 across when on and 16 when off. In a widget of 52 × 32 the track runs
        // from x 2 to 50, so the knob's centre is at 36 when on and at 16 when off.
        const double diameter = on ? kHeight - 8 : kHeight - 12;
        const double centreX = on ? track.right() - kHeight / 2.0 : track.left() + kHeight / 2.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(knob);
        painter.drawEllipse(QPointF(centreX, track.center().y()), diameter / 2, diameter / 2);
        // The base class does not paint here, so the focus mark must be drawn by hand.
        if (hasFocus()) {
            painter.setPen(QPen(c.primary, 1, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(track.adjusted(-2, -2, 2, 2), kHeight / 2.0 + 2, kHeight / 2.0 + 2);
        }
    }

private:
    static constexpr int kWidth = 48;
    static constexpr int kHeight = 28;
};

} // namespace

QCheckBox* RemoteSwitchRow::makeSwitch(QWidget* parent) {
    auto* box = new SwitchBox(parent);
    box->setCursor(Qt::PointingHandCursor);
    return box;
}

RemoteSwitchRow::RemoteSwitchRow(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
    , m_subtitle(RemoteBlocks::hint(subtitle, this))
    , m_switch(makeSwitch(this))
    , m_titleRow(new QHBoxLayout) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setWordWrap(true);
    m_titleRow->setSpacing(4);
    m_titleRow->addWidget(titleLabel, 1);
    texts->addLayout(m_titleRow);
    texts->addWidget(m_subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    // The switch shows no text: its row's title names it.
    m_switch->setAccessibleName(title);
    m_switch->setAccessibleDescription(subtitle);
    layout->addLayout(texts, 1);
    layout->addWidget(m_switch);
    connect(m_switch, &QCheckBox::toggled, this, &RemoteSwitchRow::toggled);
}

void RemoteSwitchRow::setChecked(bool on) {
    // Blocking the switch keeps the row's toggled() quiet as well, so a state shown by the program
    // is not reported as a user's change. The switch still repaints.
    const QSignalBlocker block(m_switch);
    m_switch->setChecked(on);
}

bool RemoteSwitchRow::isChecked() const {
    return m_switch->isChecked();
}

void RemoteSwitchRow::setSubtitle(const QString& text) {
    m_subtitle->setText(text);
    // An empty subtitle is hidden, so that it takes no space under the title.
    m_subtitle->setVisible(!text.isEmpty());
    m_switch->setAccessibleDescription(text);
}

void RemoteSwitchRow::addTitleWidget(QWidget* widget) {
    widget->setParent(this);
    m_titleRow->insertWidget(m_titleRow->count() - 1, widget);
    m_titleRow->addStretch(0);
}
