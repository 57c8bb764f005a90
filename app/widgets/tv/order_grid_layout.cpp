/*
 * Turns an area's size and order count into columns and a card size. Unusable input is replaced or
 * bounded first, so cell width and card height come out at least 1 even for an empty area.
 */
#include "app/widgets/tv/order_grid_layout.h"

#include <algorithm>
#include <cmath>

double OrderGridLayout::usableAspectRatio(double stored) {
    if (!std::isfinite(stored) || stored <= 0)
        return kDefaultAspectRatio;
    return std::clamp(stored, 0.1, 10.0);
}

OrderGridLayout OrderGridLayout::resolve(bool autoCardSize, double width, double height, int orderCount,
                                         int columns, double cardAspectRatio) {
    const double ratio = usableAspectRatio(cardAspectRatio);
    const double inner = std::isfinite(width) ? width - 2 * kSidePadding : 0;
    if (!std::isfinite(height))
        height = 0;
    OrderGridLayout layout;
    layout.crossAxisCount = std::max(columns, 1);

    if (inner <= 0 || height <= 0 || orderCount <= 0) {
        const double share = inner / layout.crossAxisCount;
        layout.cellWidth = std::max(share, 1.0);
        layout.cardHeight = std::max(share / ratio, 1.0);
        layout.fitsWithoutScroll = true;
        return layout;
    }

    // With 2 orders and 4 columns the cards share 2 wider columns.
    if (autoCardSize && layout.crossAxisCount >= orderCount)
        layout.crossAxisCount = orderCount;
    const int count = layout.crossAxisCount;
    // Rounded up: 5 orders in 3 columns take 2 rows.
    const int rows = (orderCount + count - 1) / count;

    const double cellWidth = (inner - (count - 1) * kGap) / count;
    const double minRow = std::min(kMinRowHeight, height / 6);
    const double rowHeight = std::max(minRow, (height - (rows - 1) * kGap) / rows);
    // In automatic mode the row height limits the card too: a row of 100 at ratio 1.4 holds the
    // width to 140.
    const double cardWidth = autoCardSize ? std::min(cellWidth, rowHeight * ratio) : cellWidth;

    layout.cardHeight = std::max(cardWidth / ratio, 1.0);
    layout.cellWidth = std::max(cellWidth, 1.0);
    // The half pixel absorbs rounding.
    layout.fitsWithoutScroll = rows * layout.cardHeight + (rows - 1) * kGap <= height + 0.5;
    return layout;
}
