/*
 * Maps a range of doubles onto an integer slider that runs from 0 to m_positions. A movement by
 * the user turns the position into a value, refreshes the text and emits moved(); setValue() goes
 * the other way with the slider's signals blocked. The row's value lives in m_value and not in the
 * slider, so a value that was set is not rounded to the nearest position.
 */
#include "app/widgets/remote/remote_slider_row.h"

#include "app/theme/theme.h"
#include "app/widgets/remote/remote_blocks.h"

#include <QBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// A slider that the mouse wheel moves only once it was clicked or tabbed to: a page scrolled with the
// wheel passes over it without changing the TV's settings.
class PageSafeSlider : public QSlider {
public:
    explicit PageSafeSlider(QWidget* parent)
        : QSlider(Qt::Horizontal, parent) {
        // Strong focus covers Tab and click but not the wheel, which would otherwise give the
        // slider focus by itself.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void wheelEvent(QWheelEvent* event) override {
        if (!hasFocus()) {
            // An ignored event goes on to the parent, so the page scrolls.
            event->ignore();
            return;
        }
        QSlider::wheelEvent(event);
    }
};

} // namespace

RemoteSliderRow::RemoteSliderRow(const QString& label, double minimum, double maximum, int steps,
                                 QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(label, this))
    , m_valueLabel(new QLabel(this))
    , m_slider(new PageSafeSlider(this))
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_positions(steps > 0 ? steps : 1000)
    , m_formatter([](double v) { return QString::number(std::lround(v)); }) {
    m_label->setWordWrap(true);
    // The label names the slider; the value label says what it stands at.
    m_label->setBuddy(m_slider);
    RemoteBlocks::setPixelSize(m_valueLabel, 14, QFont::DemiBold);
    QPalette palette = m_valueLabel->palette();
    palette.setColor(QPalette::WindowText, Theme::scheme().primary);
    m_valueLabel->setPalette(palette);
    // A continuous slider has 1000 positions, so a range of 0 to 5 moves in steps of 0.005.
    m_slider->setRange(0, m_positions);
    m_slider->setMinimumHeight(28);
    if (steps > 0) {
        m_slider->setTickInterval(1);
        // The default page step of 10 would jump over ten divisions at once.
        m_slider->setPageStep(1);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->addWidget(m_label, 1);
    top->addWidget(m_valueLabel);
    layout->addLayout(top);
    layout->addWidget(m_slider);

    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        m_value = toValue(position);
        showValue();
        Q_EMIT moved(m_value);
    });
    setValue(minimum);
}

// The formatter must hold a function, as it is called at once and without a test.
void RemoteSliderRow::setFormatter(Formatter formatter) {
    m_formatter = std::move(formatter);
    showValue();
}

void RemoteSliderRow::showValue() {
    const QString text = valueText();
    m_valueLabel->setText(text);
    // A screen reader gets the formatted value here, not just the raw position.
    m_slider->setAccessibleDescription(text);
}

void RemoteSliderRow::setSliderName(const QString& name) {
    m_slider->setAccessibleName(name);
}

void RemoteSliderRow::setLabel(const QString& text) {
    m_label->setText(text);
    m_label->setVisible(!text.isEmpty());
}

// In a range of 0 to 100, a value of 150 puts the knob at the end but still reads 150. The blocked
// signal does not refresh the text, so that is done here.
void RemoteSliderRow::setValue(double value) {
    m_value = value;
    const QSignalBlocker block(m_slider);
    m_slider->setValue(toPosition(std::clamp(value, m_minimum, m_maximum)));
    showValue();
}

QString RemoteSliderRow::valueText() const {
    return m_formatter(m_value);
}

// From 10 to 30 in 4 steps, position 3 gives 10 + 20 × 3 / 4 = 25.
double RemoteSliderRow::toValue(int position) const {
    return m_minimum + (m_maximum - m_minimum) * double(position) / double(m_positions);
}

int RemoteSliderRow::toPosition(double value) const {
    // An empty range would divide by zero; its knob stays at the start.
    if (m_maximum <= m_minimum)
        return 0;
    return int(std::lround((value - m_minimum) / (m_maximum - m_minimum) * m_positions));
}
