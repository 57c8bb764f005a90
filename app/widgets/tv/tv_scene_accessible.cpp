/*
 * Gives assistive technology a tree of interfaces for the painted scene. Qt asks sceneFactory for
 * an interface by class name, and it answers for the scene widget and for a ticker whose parent is
 * a scene. The scene's interface lists the ticker after its child widgets, and the ticker's
 * interface finds its way back through the QObject parent, so both directions have to agree. Text
 * and place are asked of the live objects on every call, so nothing here needs updating when the
 * ticker changes.
 */
#include "app/widgets/tv/tv_scene_accessible.h"

#include "app/widgets/tv/ticker_bar.h"
#include "app/widgets/tv/tv_scene.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

namespace {

// A null object and a parent of another type both give null, so callers need only the one check.
TvScene* sceneOf(QObject* object) {
    return object ? qobject_cast<TvScene*>(object->parent()) : nullptr;
}

// The ticker strip: static text named by the ticker's text, standing where the strip is painted.
class TickerAccessible : public QAccessibleInterface {
public:
    explicit TickerAccessible(TickerBar* ticker)
        : m_ticker(ticker) {}

    // Qt may keep the interface longer than the ticker lives, so validity depends on the guarded
    // pointer and on the scene still being the parent.
    bool isValid() const override { return m_ticker && sceneOf(m_ticker); }
    QObject* object() const override { return m_ticker; }
    QWindow* window() const override {
        TvScene* scene = sceneOf(m_ticker);
        return scene ? scene->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(sceneOf(m_ticker));
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    // Name and value give the same text, while description, help and the rest stay empty.
    QString text(QAccessible::Text t) const override {
        if (!m_ticker || (t != QAccessible::Name && t != QAccessible::Value))
            return QString();
        return m_ticker->text().trimmed();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        TvScene* scene = sceneOf(m_ticker);
        if (!scene)
            return QRect();
        // The strip's rectangle is in the scene's own coordinates with the quarter turns already
        // applied, so only its corner has to be moved to the screen.
        const QRect local = scene->tickerRect();
        return QRect(scene->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override {
        QAccessible::State s;
        TvScene* scene = sceneOf(m_ticker);
        // An empty rectangle means the scene shows no ticker at present.
        s.invisible = !scene || !scene->isVisible() || scene->tickerRect().isEmpty();
        s.readOnly = true;
        s.animated = true;
        return s;
    }

private:
    QPointer<TickerBar> m_ticker;
};

// The scene: its child widgets as usual, and the ticker strip after them.
class TvSceneAccessible : public QAccessibleWidget {
public:
    explicit TvSceneAccessible(TvScene* scene)
        : QAccessibleWidget(scene, QAccessible::Canvas) {}

    // The ticker is counted even while it is not shown; it then reports itself invisible, and the
    // indexes stay the same.
    int childCount() const override { return QAccessibleWidget::childCount() + 1; }
    QAccessibleInterface* child(int index) const override {
        const int widgets = QAccessibleWidget::childCount();
        // With three child widgets, indexes 0 to 2 go to the base class and 3 is the ticker.
        if (index == widgets)
            return QAccessible::queryAccessibleInterface(&scene()->ticker());
        return QAccessibleWidget::child(index);
    }
    // The reverse of child(): both must put the ticker directly after the widgets, or a reader
    // walking the tree loses its place.
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child && child->object() == &scene()->ticker())
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    TvScene* scene() const { return static_cast<TvScene*>(widget()); }
};

QAccessibleInterface* sceneFactory(const QString& className, QObject* object) {
    // Qt also tries the names of base classes, so a subclass of the scene arrives here too. The
    // widget check comes before the cast.
    if (className == QLatin1String("TvScene") && object && object->isWidgetType())
        return new TvSceneAccessible(static_cast<TvScene*>(object));
    if (className == QLatin1String("TickerBar") && sceneOf(object))
        return new TickerAccessible(static_cast<TickerBar*>(object));
    // Null lets Qt go on to its other factories and defaults.
    return nullptr;
}

} // namespace

void installTvSceneAccessibility() {
    // The initialiser of a local static runs on the first call only, so later scenes do not
    // install again.
    static const bool installed = [] {
        QAccessible::installFactory(sceneFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
