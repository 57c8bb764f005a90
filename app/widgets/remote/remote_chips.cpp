/*
 * Lays out a set of checkable buttons by hand, without a QLayout, and ties each one to a value.
 * The button at index i stands for the choice at index i and has i as its id in the button group,
 * so a click leads straight to its value. One wrapping routine, arrange(), both measures and
 * places, so the height told to the parent layout is the one a resize then uses.
 */
#include "app/widgets/remote/remote_chips.h"

#include "app/theme/theme.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QResizeEvent>

namespace {
constexpr int kGap = 8;
} // namespace

RemoteChips::RemoteChips(const QList<Choice>& choices, QWidget* parent)
    : QWidget(parent)
    , m_choices(choices)
    , m_group(new QButtonGroup(this)) {
    const ColorScheme& c = Theme::scheme();
    // An exclusive group would refuse to uncheck its checked button, and setSelected() must be
    // able to leave none checked.
    m_group->setExclusive(false);
    for (int i = 0; i < choices.size(); ++i) {
        auto* chip = new QPushButton(choices[i].label, this);
        chip->setProperty("compact", true);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setMinimumHeight(34);
        chip->setStyleSheet(
            QStringLiteral("QPushButton { border-radius: 8px; padding: 0 14px; background: transparent;"
                           " color: %1; border: 1px solid %2; }"
                           "QPushButton:checked { background: %3; color: %4; border-color: %3; }")
                .arg(c.onSurface.name(), c.outline.name(), c.primaryContainer.name(),
                     c.onPrimaryContainer.name()));
        m_group->addButton(chip, i);
        m_buttons.append(chip);
    }
    // The click has toggled the chip by now; setSelected() checks it again if it was the chosen
    // one. setChecked() does not raise idClicked, so this does not call itself.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        setSelected(m_choices[id].value);
        Q_EMIT chosen(m_choices[id].value);
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void RemoteChips::setSelected(const QVariant& value) {
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setChecked(m_choices[i].value == value);
}

std::optional<QVariant> RemoteChips::selected() const {
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i]->isChecked())
            return m_choices[i].value;
    }
    return std::nullopt;
}

// An index out of range gives null.
QAbstractButton* RemoteChips::chip(int index) const {
    return m_buttons.value(index);
}

// With width 200 and chips 90, 80 and 60 wide, all 34 high, the first two stand at x 0 and 98. The
// third would end at 246, so it wraps to y 42, and the result is 76.
int RemoteChips::arrange(int width, bool apply) const {
    int x = 0, y = 0, lineHeight = 0;
    for (QAbstractButton* chip : m_buttons) {
        const QSize size = chip->sizeHint().expandedTo(QSize(0, 34));
        // The first chip of a line never wraps, however wide it is; it is cut to the width below
        // instead.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += lineHeight + kGap;
            lineHeight = 0;
        }
        if (apply)
            chip->setGeometry(x, y, std::min(size.width(), width), size.height());
        x += size.width() + kGap;
        lineHeight = std::max(lineHeight, size.height());
    }
    return y + lineHeight;
}

int RemoteChips::heightForWidth(int width) const {
    return arrange(width, false);
}

QSize RemoteChips::sizeHint() const {
    int width = 0;
    for (QAbstractButton* chip : m_buttons)
        width += chip->sizeHint().width() + kGap;
    return {width, heightForWidth(width)};
}

QSize RemoteChips::minimumSizeHint() const {
    return {60, 34};
}

// The minimum height follows the wrapped lines both up and down.
void RemoteChips::resizeEvent(QResizeEvent* event) {
    const int needed = arrange(event->size().width(), true);
    if (needed != height())
        setMinimumHeight(needed);
}
