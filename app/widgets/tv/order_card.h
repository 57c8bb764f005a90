#pragma once

#include "app/widgets/tv/tv_paint.h"

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// One order's card: rounded body, border, a soft glow in the ready area, the order type's stripe along
// the left edge and the number fitted into the padded box.
class OrderCard {
public:
    static constexpr double kRadius = 12;
    static constexpr double kInnerRadius = 10;
    static constexpr double kStripeWidth = 12;
    static constexpr double kGlowBlur = 15;
    static constexpr double kGlowSpread = 1;
    static constexpr double kPadLeft = 24, kPadTop = 10, kPadRight = 12, kPadBottom = 10;

    struct Look {
        QColor body;
        QColor border;
        QColor stripe;
        std::optional<QColor> glow; // ready area only
    };

    // Blurred glows, made once per card size and colour and kept by whoever paints the cards, so they go
    // with it.
    class GlowCache {
    public:
        // The glow for a card of this size and colour.
        QPixmap glow(const QSize& card, QColor colour);

    private:
        QHash<QString, QPixmap> m_pixmaps;
    };

    // The box the number is fitted into, for a card of this size.
    static QSizeF numberBox(const QSizeF& card);

    // Paints the card into rect; entrance is 0..1 (fade from transparent and grow from 90 %). A glow comes
    // from glows.
    static void paint(QPainter& painter, GlowCache& glows, const QRectF& rect, const Look& look,
                      const tvpaint::TextLine& number, QColor numberColour, double entrance = 1.0);

    // The card's rectangle inside a grid cell: as large as the cell allows at the aspect ratio, centred.
    static QRectF placeInCell(const QRectF& cell, double aspectRatio);

    // How far the glow reaches outside the card.
    static double glowMargin() { return kGlowBlur * 2 + kGlowSpread; }
};
