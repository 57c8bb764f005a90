#pragma once

#include "app/widgets/remote/remote_clickable_row.h"

#include <QColor>

#include <functional>

class QLabel;
class QPushButton;

// Opens a colour picker that starts at a colour and reports every change at once. Injected, so tests
// can stand in for the dialog.
using RemoteColorPicker = std::function<void(QWidget* parent, const QString& title, QColor initial,
                                             std::function<void(QColor)> changed)>;

// The desktop picker: a colour dialog with the alpha channel, live changes and one OK button, opened
// without blocking.
void openDesktopColorPicker(QWidget* parent, const QString& title, QColor initial,
                            std::function<void(QColor)> changed);

// A row with a label and a 40 × 40 swatch; a click (or the keyboard, or a screen reader) opens the picker.
class RemoteColorTile : public RemoteClickableRow {
    Q_OBJECT
public:
    RemoteColorTile(const QString& label, const QString& dialogTitle, RemoteColorPicker picker,
                    QWidget* parent = nullptr);

    void setColor(QColor color);
    QColor color() const { return m_color; }
    // What a click does.
    void open();

Q_SIGNALS:
    void changed(QColor color);

private:
    QString m_dialogTitle;
    RemoteColorPicker m_picker;
    QColor m_color;
    QLabel* m_swatch;
};
