#pragma once

#include "app/app_export.h"

// Columns and card size of one order area's grid, worked out from the space the area has, its number of
// orders and the card settings. Pure geometry: no widgets, no painting.
struct KELMOR_APP_EXPORT OrderGridLayout {
    static constexpr double kGap = 24;           // between cards, both directions
    static constexpr double kSidePadding = 48;   // left and right
    static constexpr double kBottomPadding = 24; // below the last row
    static constexpr double kMinRowHeight = 90;  // never more than a sixth of the height
    static constexpr double kDefaultAspectRatio = 1.4;

    int crossAxisCount = 1;
    double cellWidth = 1;
    double cardHeight = 1;
    bool fitsWithoutScroll = true;

    // width and height: the area's width and the height below its title less the bottom padding.
    static OrderGridLayout resolve(bool autoCardSize, double width, double height, int orderCount,
                                   int columns, double cardAspectRatio);

    // The width-to-height ratio a card is drawn at: a stored value that is not a finite positive number
    // counts as the default, the rest is held to [0.1, 10].
    static double usableAspectRatio(double stored);

    bool operator==(const OrderGridLayout&) const = default;
};
