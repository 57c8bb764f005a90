/*
 * Makes a frame behave as a button: the mouse, the keyboard and the accessible press action all
 * end in clicked(), and each checks the same clickable flag first. The first row built installs
 * the accessibility factory for the whole process, and the interface it makes reads the flag from
 * the row at every question.
 */
#include "app/widgets/remote/remote_clickable_row.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// A screen reader sees the row as a button it can press.
class ClickableRowAccessible : public QAccessibleWidget {
public:
    explicit ClickableRowAccessible(RemoteClickableRow* row)
        : QAccessibleWidget(row, QAccessible::Button) {}

    QStringList actionNames() const override {
        auto* row = static_cast<RemoteClickableRow*>(widget());
        return row->isClickable() ? QStringList{pressAction()} : QStringList();
    }
    void doAction(const QString& name) override {
        auto* row = static_cast<RemoteClickableRow*>(widget());
        if (name == pressAction() && row->isClickable())
            Q_EMIT row->clicked();
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        auto* row = static_cast<RemoteClickableRow*>(widget());
        // A row that cannot be chosen is the one chosen already.
        s.checkable = !row->isClickable();
        s.checked = !row->isClickable();
        return s;
    }
};

// Qt asks with the object's own class name first and then with those of its base classes, so a
// subclass gets this interface too. Null leaves the object to other factories.
QAccessibleInterface* rowFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("RemoteClickableRow") && object && object->isWidgetType())
        return new ClickableRowAccessible(static_cast<RemoteClickableRow*>(object));
    return nullptr;
}

} // namespace

RemoteClickableRow::RemoteClickableRow(QWidget* parent)
    : QFrame(parent) {
    // A static local is initialised once, so further rows do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(rowFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setClickable(true);
}

void RemoteClickableRow::setClickable(bool clickable) {
    m_clickable = clickable;
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
    if (clickable)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

// Qt sends the release to the widget that was pressed, even when the pointer has left it. The
// rectangle test lets the user cancel a click by dragging off the row.
void RemoteClickableRow::mouseReleaseEvent(QMouseEvent* event) {
    if (m_clickable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QFrame::mouseReleaseEvent(event);
}

void RemoteClickableRow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (m_clickable && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        Q_EMIT clicked();
        // Returning leaves the event accepted, so Enter does not travel on to a parent such as a
        // dialog with a default button.
        return;
    }
    QFrame::keyPressEvent(event);
}
