#pragma once

#include "app/app_export.h"
#include "app/providers/order.h"
#include "app/providers/settings_state.h"
#include "app/widgets/tv/order_card.h"
#include "app/widgets/tv/order_grid_layout.h"
#include "app/widgets/tv/scene_piece.h"
#include "app/widgets/tv/tv_paint.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QTimer>

class FontProvider;

// One of the two order areas: the panel, its title and the grid of its orders' cards. Its grid repaints
// on its own, so a card's entrance touches nothing else.
class KELMOR_APP_EXPORT OrderArea : public ScenePiece {
    Q_OBJECT
public:
    static constexpr double kTitleSpace = 32; // above and below the title
    static constexpr int kEntranceMs = 400;

    OrderArea(FontProvider& fonts, bool ready, QObject* parent = nullptr);

    bool isReady() const { return m_ready; }
    void setSettings(const SettingsState& settings);
    // The area's orders in board order. A card that was not in the area before plays its entrance.
    void setOrders(const QList<Order>& orders);
    // After a late font arrived.
    void refreshFonts();

    void paint(QPainter& painter, const QRectF& dirty) override;
    // The panel and the title.
    void paintStill(QPainter& painter, const QRectF& dirty) override;
    // The cards.
    void paintMoving(QPainter& painter, const QRectF& dirty) override;

    // Scrolls a grid that does not fit; dy in scene pixels, positive moves the content up.
    void scrollBy(double dy);
    double scrollOffset() const { return m_scroll; }

    OrderGridLayout layout() const { return m_layout; }
    QRectF gridRect() const; // the space below the title
    QRectF cardRect(int index) const;
    // Entrance progress of an order's card (1 when done or not in the area), read at now.
    double entranceOf(int orderId) const;
    bool isEntering(int orderId) const { return entranceOf(orderId) < 1.0; }
    int entrancesStarted() const { return m_entrancesStarted; }
    // Frames of entrances are still to come (the last one shows the cards whole).
    bool isAnimating() const { return m_animation.isActive(); }
    // Finished cards kept as pictures.
    qsizetype cardPictures() const { return m_pictures.size(); }
    // Number lines laid out and kept.
    qsizetype numberLines() const { return m_lines.size(); }

protected:
    void geometryChanged() override;

private:
    void relayout();
    void animate();
    const tvpaint::TextLine& numberLine(const QString& text);
    QColor accent() const;
    int pictureMargin() const;
    const QImage& cardPicture(const QRectF& card, const OrderCard::Look& look, const QString& number,
                              QColor accent, double ratio);
    void dropUnusedPictures();
    void dropGoneLines();
    double maxScroll() const;

    FontProvider& m_fonts;
    const bool m_ready;
    SettingsState m_settings;
    QList<Order> m_orders;
    OrderGridLayout m_layout;
    double m_aspect = OrderGridLayout::kDefaultAspectRatio;
    double m_scroll = 0;
    tvpaint::TextLine m_title;
    QFont m_numberFont;
    QHash<QString, tvpaint::TextLine> m_lines; // fitted number lines of the current card size
    QSizeF m_linesFor;
    // Finished cards drawn once and kept: one picture per number, type colour and pixel fraction of the
    // current card size and settings.
    struct CardPicture {
        QImage image;
        quint64 lastPaint = 0;
    };
    QHash<QString, CardPicture> m_pictures;
    quint64 m_paints = 0;
    OrderCard::GlowCache m_glows; // the ready area's card glows

    // Orders whose card is in the area, with the moment their entrance started (ms of m_clock).
    QHash<int, qint64> m_shown;
    QElapsedTimer m_clock;
    QTimer m_animation;
    QSet<int> m_animating; // orders whose card was entering at the last animation frame
    int m_entrancesStarted = 0;
};
