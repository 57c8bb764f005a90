#pragma once

#include "app/app_export.h"

#include <QWidget>

#include <functional>

class QLabel;
class QSlider;

// A label with the value at its right end, and below it a slider from minimum to maximum. The slider is
// continuous unless given a number of steps. Showing a value never reports it back as a movement.
class KELMOR_APP_EXPORT RemoteSliderRow : public QWidget {
    Q_OBJECT
public:
    using Formatter = std::function<QString(double)>;

    // steps: 0 for a continuous slider (fine-grained), else the number of divisions.
    RemoteSliderRow(const QString& label, double minimum, double maximum, int steps = 0,
                    QWidget* parent = nullptr);

    // The value label's text for a value; by default the value rounded to a whole number.
    void setFormatter(Formatter formatter);
    void setLabel(const QString& text);
    // Names the slider for a screen reader where the row shows no label of its own.
    void setSliderName(const QString& name);
    // Shows value (the knob limited to the range) without reporting a movement.
    void setValue(double value);
    double value() const { return m_value; }
    QSlider* slider() const { return m_slider; }
    QString valueText() const;

Q_SIGNALS:
    void moved(double value);

private:
    void showValue();
    double toValue(int position) const;
    int toPosition(double value) const;

    QLabel* m_label;
    QLabel* m_valueLabel;
    QSlider* m_slider;
    double m_minimum;
    double m_maximum;
    int m_positions;
    double m_value = 0;
    Formatter m_formatter;
};
