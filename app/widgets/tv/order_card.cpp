/*
 * Draws one order's card from back to front: glow, body with border, stripe, then number. The
 * blurred glow is the costly layer, so it is made on the first request for a size and colour and
 * then taken from the cache passed in. The number arrives already laid out, and paint centres it
 * in a box whose padding must stay equal to that of numberBox.
 */
#include "app/widgets/tv/order_card.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One pass of a horizontal then vertical box blur over a premultiplied image.
void boxBlur(QImage& image, int radius) {
    if (radius < 1)
        return;
    const int w = image.width();
    const int h = image.height();
    std::vector<quint32> line(std::max(w, h));
    auto pass = [&](int count, int length, auto at) {
        for (int i = 0; i < count; ++i) {
            // Copied out first, because the results overwrite pixels that the window still has to
            // subtract later.
            for (int j = 0; j < length; ++j)
                line[j] = *at(i, j);
            // The sums slide along the line, adding the entering pixel and dropping the leaving
            // one, so the cost per pixel does not grow with the radius. Dividing by the full
            // window even at the ends makes everything outside the image count as transparent.
            quint32 sum[4] = {0, 0, 0, 0};
            auto add = [&](quint32 px, int sign) {
                for (int c = 0; c < 4; ++c)
                    sum[c] += quint32(sign) * ((px >> (8 * c)) & 0xff);
            };
            const int window = 2 * radius + 1;
            for (int j = -radius; j <= radius; ++j)
                if (j >= 0 && j < length)
                    add(line[j], 1);
            for (int j = 0; j < length; ++j) {
                quint32 out = 0;
                for (int c = 0; c < 4; ++c)
                    out |= (std::min<quint32>(255, sum[c] / window) & 0xff) << (8 * c);
                *at(i, j) = out;
                const int leaving = j - radius;
                const int entering = j + radius + 1;
                if (leaving >= 0)
                    add(line[leaving], -1);
                if (entering < length)
                    add(line[entering], 1);
            }
        }
    };
    pass(h, w, [&](int y, int x) { return reinterpret_cast<quint32*>(image.scanLine(y)) + x; });
    pass(w, h, [&](int x, int y) { return reinterpret_cast<quint32*>(image.scanLine(y)) + x; });
}

} // namespace

QSizeF OrderCard::numberBox(const QSizeF& card) {
    return {card.width() - kPadLeft - kPadRight, card.height() - kPadTop - kPadBottom};
}

// In a cell of 300 x 100 at ratio 1.4 the height decides: the card becomes 140 x 100 with 80 free
// on either side. The ratio must be above zero.
QRectF OrderCard::placeInCell(const QRectF& cell, double aspectRatio) {
    const double width = std::min(cell.width(), cell.height() * aspectRatio);
    const double height = width / aspectRatio;
    return {cell.center().x() - width / 2, cell.center().y() - height / 2, width, height};
}

QPixmap OrderCard::GlowCache::glow(const QSize& card, QColor colour) {
    const QString key = QString::number(card.width()) + u'x' + QString::number(card.height()) + u'/' +
                        QString::number(colour.rgba(), 16);
    if (auto it = m_pixmaps.constFind(key); it != m_pixmaps.constEnd())
        return *it;
    // The cache is emptied whole, not by age; pixmaps already handed out share their data and stay
    // valid.
    if (m_pixmaps.size() > 32)
        m_pixmaps.clear();

    const int margin = int(std::ceil(glowMargin()));
    QImage image(card + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        const QRectF shape = QRectF(margin, margin, card.width(), card.height())
                                 .adjusted(-kGlowSpread, -kGlowSpread, kGlowSpread, kGlowSpread);
        p.drawRoundedRect(shape, kRadius + kGlowSpread, kRadius + kGlowSpread);
    }
    // Three box passes approximate a Gaussian of the glow's blur.
    const double sigma = kGlowBlur * 0.57735 + 0.5;
    // Picks the box width whose three passes together spread like sigma. A blur of 15 gives sigma
    // 9.16 and radius 9, so the passes reach 27 pixels, which with the spread of 1 stays inside
    // the margin of 31.
    const int radius = std::max(1, int(std::round((std::sqrt(12 * sigma * sigma / 3 + 1) - 1) / 2)));
    for (int i = 0; i < 3; ++i)
        boxBlur(image, radius);
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    m_pixmaps.insert(key, pixmap);
    return pixmap;
}

void OrderCard::paint(QPainter& painter, GlowCache& glows, const QRectF& rect, const Look& look,
                      const tvpaint::TextLine& number, QColor numberColour, double entrance) {
    if (rect.width() < 1 || rect.height() < 1)
        return;
    entrance = std::clamp(entrance, 0.0, 1.0);
    painter.save();
    if (entrance < 1.0) {
        painter.setOpacity(painter.opacity() * entrance);
        const double scale = 0.9 + 0.1 * entrance;
        // Moving the centre to the origin and back makes the card grow from its middle; halfway
        // through the entrance the scale is 0.95.
        painter.translate(rect.center());
        painter.scale(scale, scale);
        painter.translate(-rect.center());
    }
    painter.setRenderHint(QPainter::Antialiasing);

    if (look.glow) {
        const QPixmap glow = glows.glow(rect.size().toSize(), *look.glow);
        const double margin = std::ceil(glowMargin());
        painter.drawPixmap(QPointF(std::round(rect.x() - margin), std::round(rect.y() - margin)), glow);
    }

    QPainterPath body;
    // The 2 pixel pen straddles its path, so the path lies 1 inside and the border's outer edge
    // meets rect.
    body.addRoundedRect(rect.adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    painter.setPen(QPen(look.border, 2));
    painter.setBrush(look.body);
    painter.drawPath(body);

    QPainterPath inner;
    inner.addRoundedRect(rect.adjusted(2, 2, -2, -2), kInnerRadius, kInnerRadius);
    // Keeps the square-cornered stripe inside the rounded border. The clip also holds for the
    // number and lasts until restore.
    painter.setClipPath(inner, Qt::IntersectClip);
    painter.fillRect(QRectF(rect.x() + 2, rect.y() + 2, kStripeWidth, rect.height() - 4), look.stripe);

    const QRectF box(rect.x() + kPadLeft, rect.y() + kPadTop, rect.width() - kPadLeft - kPadRight,
                     rect.height() - kPadTop - kPadBottom);
    painter.setPen(numberColour);
    tvpaint::drawCentred(painter, number, box);
    painter.restore();
}
