/*
 * Shows a colour as a swatch and leaves the editing to an injected picker function. A click runs
 * open(), which hands the picker the current colour and a callback; each colour reported goes
 * through setColor() to the swatch and then out as changed(). The desktop picker returns at once,
 * while its dialog lives on and keeps calling back.
 */
#include "app/widgets/remote/remote_color_tile.h"

#include "app/theme/theme.h"

#include <QBoxLayout>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

void openDesktopColorPicker(QWidget* parent, const QString& title, QColor initial,
                            std::function<void(QColor)> changed) {
    auto* dialog = new QDialog(parent);
    // Nobody keeps a pointer to the dialog, so it deletes itself on closing, together with the
    // picker and the callback.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title, dialog);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    auto* picker = new QColorDialog(initial, dialog);
    picker->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::NoButtons |
                       QColorDialog::DontUseNativeDialog);
    // A QColorDialog is a window of its own by default; as a plain widget it can sit in the
    // layout. A native dialog could not be embedded this way.
    picker->setWindowFlags(Qt::Widget);
    layout->addWidget(picker);
    QObject::connect(picker, &QColorDialog::currentColorChanged, dialog,
                     [changed = std::move(changed)](const QColor& color) { changed(color); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog->open();
}

RemoteColorTile::RemoteColorTile(const QString& label, const QString& dialogTitle, RemoteColorPicker picker,
                                 QWidget* parent)
    : RemoteClickableRow(parent)
    , m_dialogTitle(dialogTitle)
    , m_picker(std::move(picker))
    , m_swatch(new QLabel(this)) {
    setAccessibleName(label);
    connect(this, &RemoteClickableRow::clicked, this, &RemoteColorTile::open);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* text = new QLabel(label, this);
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    m_swatch->setFixedSize(40, 40);
    layout->addWidget(m_swatch);
}

void RemoteColorTile::setColor(QColor color) {
    // The style sheet test lets the first call through even if the colour equals the initial
    // m_color, as the swatch is still unpainted then.
    if (color == m_color && !m_swatch->styleSheet().isEmpty())
        return;
    m_color = color;
    // The text has the alpha first: half-transparent red reads #80ff0000.
    setAccessibleDescription(color.name(QColor::HexArgb));
    m_swatch->setStyleSheet(
        QStringLiteral("background: rgba(%1,%2,%3,%4); border: 1px solid %5; border-radius: 8px;")
            .arg(color.red())
            .arg(color.green())
            .arg(color.blue())
            .arg(color.alpha())
            .arg(Theme::scheme().outline.name()));
}

void RemoteColorTile::open() {
    // The picker may report after the tile is gone; the guarded pointer then drops the colour.
    QPointer self(this);
    m_picker(this, m_dialogTitle, m_color, [self](QColor color) {
        if (!self)
            return;
        self->setColor(color);
        Q_EMIT self->changed(color);
    });
}
