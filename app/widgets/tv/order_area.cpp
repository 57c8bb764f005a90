/*
 * Paints one area of the board, either ready or preparing: a panel with a title, and below it a
 * grid of numbered cards that can scroll. New settings, orders or geometry lead to relayout, which
 * settles the grid and the scroll limit; cardRect then derives each card's place from them. Cards
 * still entering are drawn afresh while a timer runs, and finished ones come from cached pictures.
 * The caches hold for one set of settings and one card size and are emptied when either changes.
 */
#include "app/widgets/tv/order_area.h"

#include "app/widgets/tv/order_card.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

OrderArea::OrderArea(FontProvider& fonts, bool ready, QObject* parent)
    : ScenePiece(parent)
    , m_fonts(fonts)
    , m_ready(ready) {
    // The clock runs from here on, and m_shown holds its readings in milliseconds. The timer is
    // merely prepared; setOrders starts it when a card enters.
    m_clock.start();
    m_animation.setTimerType(Qt::PreciseTimer);
    m_animation.setInterval(16);
    connect(&m_animation, &QTimer::timeout, this, &OrderArea::animate);
}

void OrderArea::setSettings(const SettingsState& settings) {
    m_settings = settings;
    refreshFonts();
}

// The title must be laid out before relayout, because gridRect starts below its height. Laid-out
// numbers and card pictures depend on the fonts and colours, so both caches are emptied too.
void OrderArea::refreshFonts() {
    const QString& title = m_ready ? m_settings.readyTitle : m_settings.preparingTitle;
    m_title = tvpaint::layoutLine(
        title, tvpaint::font(m_fonts, m_settings.fontFamily, m_settings.titleFontSize, QFont::Black, 2));
    m_numberFont = tvpaint::font(m_fonts, m_settings.fontFamily,
                                 m_settings.autoFontSize ? 100 : m_settings.orderFontSize, QFont::Black, 2);
    m_lines.clear();
    m_pictures.clear();
    relayout();
    Q_EMIT stillChanged();
}

void OrderArea::setOrders(const QList<Order>& orders) {
    // A change elsewhere on the board (another area's order, a field no card shows) leaves the cards as
    // they are: nothing to lay out or repaint.
    const bool sameCards = std::equal(orders.cbegin(), orders.cend(), m_orders.cbegin(), m_orders.cend(),
                                      [](const Order& a, const Order& b) {
                                          return a.orderId == b.orderId && a.orderNumber == b.orderNumber &&
                                                 a.orderType == b.orderType;
                                      });
    // Fields that no card shows may still differ, so the new list is stored all the same.
    if (sameCards) {
        m_orders = orders;
        return;
    }
    // Building a fresh table drops the orders that left, so one that comes back enters again. If 7
    // was shown at 1000 and the list at 5000 holds 7 and 9, the table becomes 7 at 1000 and 9 at
    // 5000, and 9 alone enters.
    QHash<int, qint64> shown;
    const qint64 now = m_clock.elapsed();
    for (const Order& order : orders) {
        auto it = m_shown.constFind(order.orderId);
        if (it != m_shown.constEnd()) {
            shown.insert(order.orderId, *it);
        } else {
            shown.insert(order.orderId, now);
            ++m_entrancesStarted;
        }
    }
    m_shown = std::move(shown);
    m_orders = orders;
    // Both calls read m_orders, so they must follow its assignment.
    dropGoneLines();
    relayout();
    if (!m_animation.isActive() && std::any_of(m_orders.cbegin(), m_orders.cend(),
                                               [this](const Order& o) { return isEntering(o.orderId); }))
        m_animation.start();
}

// Progress of the entrance, rising evenly from 0 to 1: half of kEntranceMs after the first showing
// gives 0.5. An unknown order counts as fully shown.
double OrderArea::entranceOf(int orderId) const {
    auto it = m_shown.constFind(orderId);
    if (it == m_shown.constEnd())
        return 1.0;
    return std::clamp(double(m_clock.elapsed() - *it) / kEntranceMs, 0.0, 1.0);
}

void OrderArea::animate() {
    // Only the cards still entering change from one frame to the next, and those that were entering at
    // the last frame get one more to be shown whole.
    const double reach = m_ready ? OrderCard::glowMargin() : 0;
    QRectF changed;
    QSet<int> entering;
    for (int index = 0; index < m_orders.size(); ++index) {
        const int id = m_orders.at(index).orderId;
        const bool now = isEntering(id);
        if (now)
            entering.insert(id);
        // m_animating still holds the cards of the last frame. When card 9 finishes, it is found
        // there and repainted once more; then the set is empty and the timer stops. The margin
        // covers the glow and one pixel of soft edge.
        if (now || m_animating.contains(id))
            changed |= cardRect(index).adjusted(-reach - 1, -reach - 1, reach + 1, reach + 1);
    }
    m_animating = std::move(entering);
    if (m_animating.isEmpty())
        m_animation.stop();
    if (!changed.isEmpty())
        requestRepaint(changed.intersected(gridRect()));
}

void OrderArea::geometryChanged() {
    relayout();
}

// The grid gets what is left below the title and the space above and beneath it. An area lower
// than that gives height 0, and paintMoving then draws nothing.
QRectF OrderArea::gridRect() const {
    const QRectF area = geometry();
    const double top = kTitleSpace + m_title.size.height() + kTitleSpace;
    return QRectF(area.x(), area.y() + top, area.width(), std::max(0.0, area.height() - top));
}

void OrderArea::relayout() {
    const QRectF grid = gridRect();
    const int columns = m_ready ? m_settings.readyColumns : m_settings.preparingColumns;
    m_aspect = OrderGridLayout::usableAspectRatio(m_settings.cardAspectRatio);
    m_layout = OrderGridLayout::resolve(m_settings.autoCardSize, grid.width(),
                                        grid.height() - OrderGridLayout::kBottomPadding, int(m_orders.size()),
                                        columns, m_settings.cardAspectRatio);
    // Fewer orders or a larger area can shorten the scroll range, so the old position is limited
    // again. maxScroll reads m_layout, which must be resolved first.
    m_scroll = std::clamp(m_scroll, 0.0, maxScroll());
    requestRepaint();
}

double OrderArea::maxScroll() const {
    if (m_layout.fitsWithoutScroll || m_orders.isEmpty())
        return 0;
    // Rounds up to whole rows: 7 orders in 3 columns give (7 + 2) / 3 = 3 rows, with 2 gaps
    // between them.
    const int rows = (int(m_orders.size()) + m_layout.crossAxisCount - 1) / m_layout.crossAxisCount;
    const double content =
        rows * m_layout.cardHeight + (rows - 1) * OrderGridLayout::kGap + OrderGridLayout::kBottomPadding;
    return std::max(0.0, content - gridRect().height());
}

// A positive dy moves the cards up. At either end the clamped position does not change, and no
// repaint is asked for.
void OrderArea::scrollBy(double dy) {
    const double next = std::clamp(m_scroll + dy, 0.0, maxScroll());
    if (next == m_scroll)
        return;
    m_scroll = next;
    requestRepaint(gridRect());
}

// A grid that fits is centred in the space above the bottom padding; otherwise it starts at the
// side padding and is shifted up by the scroll. With 3 columns, index 7 lands in row 2, column 1,
// both counted from 0.
QRectF OrderArea::cardRect(int index) const {
    const QRectF grid = gridRect();
    const int count = m_layout.crossAxisCount;
    const int rows = std::max(1, (int(m_orders.size()) + count - 1) / count);
    const double gridWidth = count * m_layout.cellWidth + (count - 1) * OrderGridLayout::kGap;
    const double gridHeight = rows * m_layout.cardHeight + (rows - 1) * OrderGridLayout::kGap;
    double left = grid.x() + OrderGridLayout::kSidePadding;
    double top = grid.y() - m_scroll;
    if (m_layout.fitsWithoutScroll) {
        left = grid.x() + (grid.width() - gridWidth) / 2;
        top = grid.y() + (grid.height() - OrderGridLayout::kBottomPadding - gridHeight) / 2;
    }
    const int row = index / count;
    const int column = index % count;
    const QRectF cell(left + column * (m_layout.cellWidth + OrderGridLayout::kGap),
                      top + row * (m_layout.cardHeight + OrderGridLayout::kGap), m_layout.cellWidth,
                      m_layout.cardHeight);
    // On whole pixels: a card that moves to another place keeps its picture, and its edges stay sharp.
    QRectF card = OrderCard::placeInCell(cell, m_aspect);
    card.moveTopLeft(QPointF(std::round(card.x()), std::round(card.y())));
    return card;
}

// Sweeping waits until the cache is well over the need: with 10 orders, until it holds more than
// 28 lines. The keys must be put together as in paintMoving, prefix then number, or lines in use
// would be dropped.
void OrderArea::dropGoneLines() {
    // The numbers of orders that left: each laid-out line holds its glyphs and its font's size.
    if (m_lines.size() <= 2 * m_orders.size() + 8)
        return;
    QSet<QString> shown;
    for (const Order& order : std::as_const(m_orders))
        shown.insert(m_settings.orderNumberPrefix + order.orderNumber);
    m_lines.removeIf([&](const auto& line) { return !shown.contains(line.key()); });
}

// Fits the number to the card size in m_linesFor, which paintMoving must have brought up to date.
// The reference points into the cache, so use it before the cache changes.
const tvpaint::TextLine& OrderArea::numberLine(const QString& text) {
    auto it = m_lines.find(text);
    if (it != m_lines.end())
        return *it;
    const QSizeF box = OrderCard::numberBox(m_linesFor);
    return *m_lines.insert(text, tvpaint::fitLine(text, m_numberFont, box, m_settings.autoFontSize));
}

void OrderArea::paint(QPainter& painter, const QRectF& dirty) {
    // The panel goes first, as the cards lie on top of it.
    paintStill(painter, dirty);
    paintMoving(painter, dirty);
}

void OrderArea::paintStill(QPainter& painter, const QRectF&) {
    const QRectF area = geometry();
    if (area.isEmpty())
        return;
    painter.save();
    // Intersecting keeps a clip the caller has set, instead of replacing it.
    painter.setClipRect(area, Qt::IntersectClip);
    painter.fillRect(area, tvpaint::withOpacity(m_settings.panelColor, m_settings.panelOpacity));
    painter.setPen(accent());
    tvpaint::drawCentred(painter, m_title,
                         QRectF(area.x(), area.y() + kTitleSpace, area.width(), m_title.size.height()));
    painter.restore();
}

QColor OrderArea::accent() const {
    return tvpaint::argb(m_ready ? m_settings.readyColor : m_settings.preparingColor);
}

void OrderArea::paintMoving(QPainter& painter, const QRectF& dirty) {
    const QRectF grid = gridRect();
    if (grid.isEmpty() || m_orders.isEmpty())
        return;
    painter.save();
    painter.setClipRect(grid, Qt::IntersectClip);
    const QColor accent = this->accent();
    const QRectF first = cardRect(0);
    // The first card stands for the size of them all. The picture keys do not contain the size, so
    // without this clearing, pictures of the old size would be drawn.
    if (first.size() != m_linesFor) {
        m_linesFor = first.size();
        m_lines.clear();
        m_pictures.clear();
    }
    // Numbers this paint; cardPicture stamps the pictures it uses with it, and dropUnusedPictures
    // goes by the stamps.
    ++m_paints;

    OrderCard::Look look;
    look.body = tvpaint::withOpacity(m_settings.cardBgColor, m_settings.cardOpacity);
    if (m_ready) {
        look.border = tvpaint::withOpacity(m_settings.readyColor, 0.4);
        look.glow = tvpaint::withOpacity(m_settings.readyColor, 0.1);
    } else {
        look.border = QColor(255, 255, 255, 13);
    }
    const double reach = m_ready ? OrderCard::glowMargin() : 0;
    const QRectF visible = dirty.intersected(grid);

    const int count = m_layout.crossAxisCount;
    const double rowStep = m_layout.cardHeight + OrderGridLayout::kGap;
    // Only rows that meet the visible part are drawn.
    const double firstTop = cardRect(0).center().y() - m_layout.cardHeight / 2;
    // Finds a starting row near the visible top. With cards 100 high, a gap of 20, no glow and the
    // grid starting at 0, a visible top of 400 gives (400 - 100) / 120 = 2.5, so row 2. That row
    // ends at 340 and is skipped by the test below; row 3, from 360 to 460, is drawn.
    const int firstRow =
        std::max(0, int(std::floor((visible.top() - reach - firstTop - m_layout.cardHeight) / rowStep)));
    for (int index = firstRow * count; index < m_orders.size(); ++index) {
        const QRectF card = cardRect(index);
        // Tops never decrease with the index, so no later card can reach the visible part.
        if (card.top() - reach > visible.bottom())
            break;
        if (!card.adjusted(-reach, -reach, reach, reach).intersects(visible))
            continue;
        const Order& order = m_orders.at(index);
        switch (order.orderType) {
        case KelmorOrderType::table:
            look.stripe = tvpaint::argb(m_settings.tableColor);
            break;
        case KelmorOrderType::takeAway:
            look.stripe = tvpaint::argb(m_settings.takeAwayColor);
            break;
        case KelmorOrderType::deliver:
            look.stripe = tvpaint::argb(m_settings.deliverColor);
            break;
        case KelmorOrderType::hall:
            look.stripe = tvpaint::argb(m_settings.hallColor);
            break;
        }
        const QString number = m_settings.orderNumberPrefix + order.orderNumber;
        const double entrance = entranceOf(order.orderId);
        if (entrance < 1.0) {
            // An entering card looks different in each frame, and the picture key knows nothing of
            // the entrance, so it is drawn directly.
            OrderCard::paint(painter, m_glows, card, look, numberLine(number), accent, entrance);
            continue;
        }
        const QPointF corner(std::floor(card.x()), std::floor(card.y()));
        const QImage& picture = cardPicture(card, look, number, accent, painter.device()->devicePixelRatio());
        // The picture has a margin around the card, so it starts that much further left and up:
        // with margin 1, a card at x = 40 is drawn from 39.
        painter.drawImage(corner - QPointF(pictureMargin(), pictureMargin()), picture);
    }
    painter.restore();
    // Runs after the loop, when the pictures just used carry the newest stamp and no reference
    // into the cache is in use.
    dropUnusedPictures();
}

int OrderArea::pictureMargin() const {
    // Being a whole number, the margin leaves the card's fraction of a pixel unchanged; the extra
    // pixel leaves room for soft edges.
    return m_ready ? int(std::ceil(OrderCard::glowMargin())) + 1 : 1;
}

const QImage& OrderArea::cardPicture(const QRectF& card, const OrderCard::Look& look, const QString& number,
                                     QColor accent, double ratio) {
    // A card looks the same wherever it sits at the same fraction of a pixel: the picture is made for the
    // number, the type's colour and that fraction.
    const QPointF corner(std::floor(card.x()), std::floor(card.y()));
    const QPointF fraction = card.topLeft() - corner;
    // Body, border, glow and accent are left out of the key because they come from the settings,
    // and refreshFonts empties the cache when those change. Seventeen digits tell any two
    // different fractions apart.
    const QString key = number + u'/' + QString::number(look.stripe.rgba(), 16) + u'/' +
                        QString::number(fraction.x(), 'g', 17) + u'/' +
                        QString::number(fraction.y(), 'g', 17) + u'/' + QString::number(ratio);
    auto it = m_pictures.find(key);
    if (it == m_pictures.end()) {
        const int margin = pictureMargin();
        const QRectF local(fraction + QPointF(margin, margin), card.size());
        // With fraction 0, margin 1 and a 200 × 100 card, the card sits at (1, 1) and the picture
        // is 202 × 102, or 404 × 204 device pixels at ratio 2.
        const QSizeF size(std::ceil(local.right()) + margin, std::ceil(local.bottom()) + margin);
        QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        OrderCard::paint(painter, m_glows, local, look, numberLine(number), accent);
        painter.end();
        it = m_pictures.insert(key, {std::move(image), 0});
    }
    it->lastPaint = m_paints;
    return it->image;
}

void OrderArea::dropUnusedPictures() {
    // Pictures of cards no longer on the board go (the least recently drawn first); a card outside this
    // paint's part may still be shown, and every card of the area has one picture at most.
    const qsizetype keep = m_orders.size() + 8;
    if (m_pictures.size() <= keep)
        return;
    std::vector<std::pair<quint64, QString>> uses;
    uses.reserve(m_pictures.size());
    for (auto it = m_pictures.cbegin(); it != m_pictures.cend(); ++it)
        uses.emplace_back(it->lastPaint, it.key());
    // Puts the most recently used pictures in front without sorting them fully. With 10 orders, 18
    // are kept, so of 21 pictures the 3 with the oldest stamps go. The check above ensures that
    // the position begin() + keep lies inside the list.
    std::nth_element(uses.begin(), uses.begin() + keep, uses.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto it = uses.begin() + keep; it != uses.end(); ++it)
        m_pictures.remove(it->second);
}
