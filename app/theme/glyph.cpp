/*
 * Turns SVG path data into a filled one-colour picture. path() walks the text once with a
 * PathDataReader, turning commands into QPainterPath segments while it carries along the current
 * point, the start of the subpath and the last control point, on which relative and smooth
 * commands depend. Arcs go through arcTo(), which adds them as cubic curves. The first command
 * that cannot be read ends the walk, and what was drawn before it is kept. pixmap() parses the
 * data anew at each call and scales the view box to the wanted size.
 */
#include "app/theme/glyph.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

// A cursor over the text that only moves forward. A read that fails returns nothing and moves past
// separators at most, so the caller decides whether to try another kind of token or to stop.
class PathDataReader {
public:
    // Only a view is kept, so the text must outlive the reader.
    explicit PathDataReader(QStringView data)
        : m_data(data) {}

    void skipSeparators() {
        while (m_at < m_data.size() && (m_data[m_at].isSpace() || m_data[m_at] == u','))
            ++m_at;
    }
    bool atEnd() {
        skipSeparators();
        return m_at >= m_data.size();
    }
    // The next command letter, if a letter comes next.
    std::optional<QChar> command() {
        skipSeparators();
        if (m_at < m_data.size() && m_data[m_at].isLetter())
            return m_data[m_at++];
        return std::nullopt;
    }
    // Looks at one character without consuming it. A lone "-" passes here and then fails in
    // number(), which ends the outline.
    bool numberFollows() {
        skipSeparators();
        if (m_at >= m_data.size())
            return false;
        const QChar c = m_data[m_at];
        return c.isDigit() || c == u'-' || c == u'+' || c == u'.';
    }
    // A number as SVG writes them: "-.5", "1e-3", and "1.5.5" as two numbers.
    std::optional<qreal> number() {
        skipSeparators();
        // The scan runs ahead on its own index; m_at moves only once the whole number has been
        // converted.
        const qsizetype begin = m_at;
        qsizetype at = m_at;
        auto digits = [&] {
            const qsizetype from = at;
            while (at < m_data.size() && m_data[at].isDigit())
                ++at;
            return at > from;
        };
        if (at < m_data.size() && (m_data[at] == u'-' || m_data[at] == u'+'))
            ++at;
        bool any = digits();
        if (at < m_data.size() && m_data[at] == u'.') {
            ++at;
            // digits() has to stand first: with the operands swapped, "1.5" would skip the call,
            // since any is already true, and leave the 5 unread.
            any = digits() || any;
        }
        if (!any)
            return std::nullopt;
        if (at < m_data.size() && (m_data[at] == u'e' || m_data[at] == u'E')) {
            // The "e" belongs to the number only if digits follow it. Otherwise the number ends
            // before it and the letter is left to be read as a command.
            qsizetype exponent = at + 1;
            if (exponent < m_data.size() && (m_data[exponent] == u'-' || m_data[exponent] == u'+'))
                ++exponent;
            if (exponent < m_data.size() && m_data[exponent].isDigit()) {
                at = exponent;
                digits();
            }
        }
        bool ok = false;
        const qreal value = m_data.sliced(begin, at - begin).toString().toDouble(&ok);
        if (!ok)
            return std::nullopt;
        m_at = at;
        return value;
    }
    // An arc's flag: one digit, which may stand right before the next number ("a1 1 0 0110 10").
    std::optional<bool> flag() {
        skipSeparators();
        // Takes exactly one character. In "0110 10" two calls yield 0 and 1 and leave "10 10" for
        // the end point, where number() would have swallowed "0110" whole.
        if (m_at < m_data.size() && (m_data[m_at] == u'0' || m_data[m_at] == u'1'))
            return m_data[m_at++] == u'1';
        return std::nullopt;
    }

private:
    QStringView m_data;
    qsizetype m_at = 0;
};

// The signed angle from u to v in radians, from -π to π, positive from the x axis towards the y
// axis: (1, 0) to (0, 1) gives +π/2. Neither vector may have length zero.
qreal angleBetween(QPointF u, QPointF v) {
    const qreal sign = u.x() * v.y() - u.y() * v.x() < 0 ? -1.0 : 1.0;
    const qreal cosine = QPointF::dotProduct(u, v) / (std::hypot(u.x(), u.y()) * std::hypot(v.x(), v.y()));
    // Rounding can push the cosine of parallel vectors just past 1, where acos would give NaN.
    return sign * std::acos(std::clamp(cosine, -1.0, 1.0));
}

// An elliptical arc from the path's current point to end, as cubic curves of at most a quarter turn each
// (the endpoint-to-centre conversion of the SVG rendering rules, with radii scaled up when too small).
void arcTo(QPainterPath& path, qreal rx, qreal ry, qreal rotationDegrees, bool largeArc, bool sweep,
           QPointF end) {
    const QPointF start = path.currentPosition();
    // Without a chord the centre is undefined: p would be zero and the division by denominator
    // below would fail.
    if (start == end)
        return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
        path.lineTo(end);
        return;
    }
    const qreal phi = rotationDegrees * std::numbers::pi / 180.0;
    const qreal cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const QPointF half = (start - end) / 2.0;
    // Half the chord, turned into the ellipse's own axes with the chord's middle as origin. The
    // start is then p and the end is -p.
    const QPointF p(cosPhi * half.x() + sinPhi * half.y(), -sinPhi * half.x() + cosPhi * half.y());
    const qreal lambda = (p.x() * p.x()) / (rx * rx) + (p.y() * p.y()) / (ry * ry);
    // Above 1 the ellipse is too small to reach both points. From (0, 0) to (10, 0) with radii 2,
    // lambda is 25 / 4 = 6.25, so both radii grow by 2.5 to 5 and the arc becomes a half circle.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const qreal numerator = rx * rx * ry * ry - rx * rx * p.y() * p.y() - ry * ry * p.x() * p.x();
    const qreal denominator = rx * rx * p.y() * p.y() + ry * ry * p.x() * p.x();
    // After scaling up, the numerator is zero in theory and may come out slightly negative; max
    // keeps the root real.
    qreal factor = std::sqrt(std::max(0.0, numerator / denominator));
    // Two ellipses of this size pass through both points, one on each side of the chord. The two
    // flags together pick the centre.
    if (largeArc == sweep)
        factor = -factor;
    const QPointF centreP(factor * rx * p.y() / ry, -factor * ry * p.x() / rx);
    const QPointF mid = (start + end) / 2.0;
    const QPointF centre(cosPhi * centreP.x() - sinPhi * centreP.y() + mid.x(),
                         sinPhi * centreP.x() + cosPhi * centreP.y() + mid.y());
    // Start and end seen from the centre, scaled to the unit circle, so that plain angles can be
    // measured between them.
    const QPointF u((p.x() - centreP.x()) / rx, (p.y() - centreP.y()) / ry);
    const QPointF v((-p.x() - centreP.x()) / rx, (-p.y() - centreP.y()) / ry);
    const qreal theta = angleBetween(QPointF(1, 0), u);
    qreal delta = angleBetween(u, v);
    // angleBetween() gives the shorter way round, but sweep fixes the direction. A delta of π/2
    // with sweep off becomes -3π/2.
    if (!sweep && delta > 0)
        delta -= 2 * std::numbers::pi;
    else if (sweep && delta < 0)
        delta += 2 * std::numbers::pi;

    // The small subtraction stops a half circle whose delta is a rounding error above π from being
    // cut into three pieces instead of two.
    const int pieces = int(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9));
    const qreal step = delta / pieces;
    // Length of the control handles on the unit circle, about 0.552 for a quarter turn. It takes
    // the sign of step, so the handles point the right way in both directions.
    const qreal handle = 4.0 / 3.0 * std::tan(step / 4);
    auto at = [&](qreal dx, qreal dy) {
        const qreal x = rx * dx, y = ry * dy;
        return QPointF(centre.x() + cosPhi * x - sinPhi * y, centre.y() + sinPhi * x + cosPhi * y);
    };
    qreal angle = theta;
    for (int i = 0; i < pieces; ++i) {
        const qreal next = angle + step;
        const qreal c1 = std::cos(angle), s1 = std::sin(angle), c2 = std::cos(next), s2 = std::sin(next);
        // The last piece ends on the given point itself, not on a computed one, so rounding does
        // not build up into the next segment.
        const QPointF to = i + 1 == pieces ? end : at(c2, s2);
        path.cubicTo(at(c1 - handle * s1, s1 + handle * c1), at(c2 + handle * s2, s2 - handle * c2), to);
        angle = next;
    }
}

} // namespace

namespace Glyph {

QPainterPath path(QStringView pathData) {
    QPainterPath path;
    // Under this rule a hole must run against its surrounding outline. The "tv" glyph's frame runs
    // left along its top edge and its inner rectangle runs right along its own, which leaves the
    // screen open.
    path.setFillRule(Qt::WindingFill);
    PathDataReader reader(pathData);
    QPointF current, subpathStart, lastControl;
    QChar previous;
    // Data that does not begin with a move, empty text included, gives an empty path.
    std::optional<QChar> command = reader.command();
    if (!command || (*command != u'M' && *command != u'm'))
        return path;
    while (command) {
        const QChar kind = command->toUpper();
        const bool relative = command->isLower();
        // Fixed once per command, so both control points and the end of a relative curve are
        // measured from the curve's start, not from one another.
        const QPointF origin = relative ? current : QPointF();
        auto point = [&reader, &origin]() -> std::optional<QPointF> {
            const auto x = reader.number();
            const auto y = x ? reader.number() : std::nullopt;
            if (!y)
                return std::nullopt;
            return origin + QPointF(*x, *y);
        };
        bool ok = true;
        if (kind == u'Z') {
            path.closeSubpath();
            // A relative move after "z" counts from here: in "M21 3 … zm0 14" the new subpath
            // starts at (21, 17).
            current = subpathStart;
        } else if (kind == u'M') {
            if (const auto to = point()) {
                path.moveTo(*to);
                current = subpathStart = *to;
            } else {
                ok = false;
            }
        } else if (kind == u'L') {
            if (const auto to = point())
                path.lineTo(current = *to);
            else
                ok = false;
        } else if (kind == u'H' || kind == u'V') {
            if (const auto value = reader.number()) {
                if (kind == u'H')
                    current.setX(*value + (relative ? current.x() : 0));
                else
                    current.setY(*value + (relative ? current.y() : 0));
                path.lineTo(current);
            } else {
                ok = false;
            }
        } else if (kind == u'C' || kind == u'S') {
            const bool smooth = kind == u'S';
            // A smooth curve mirrors the last control point about the current point: (8, 6) about
            // (10, 10) gives (12, 14). lastControl is shared with the quadratic curves, so the
            // previous command has to be a cubic one; otherwise the current point itself serves as
            // control.
            const bool follows = previous == u'C' || previous == u'S';
            std::optional<QPointF> c1 =
                smooth ? std::optional(follows ? 2 * current - lastControl : current) : point();
            const auto c2 = c1 ? point() : std::nullopt;
            const auto to = c2 ? point() : std::nullopt;
            if (to) {
                path.cubicTo(*c1, *c2, *to);
                lastControl = *c2;
                current = *to;
            } else {
                ok = false;
            }
        } else if (kind == u'Q' || kind == u'T') {
            const bool smooth = kind == u'T';
            const bool follows = previous == u'Q' || previous == u'T';
            std::optional<QPointF> c =
                smooth ? std::optional(follows ? 2 * current - lastControl : current) : point();
            const auto to = c ? point() : std::nullopt;
            if (to) {
                path.quadTo(*c, *to);
                // The mirrored point is stored too, so a run of T commands keeps mirroring from
                // one curve to the next.
                lastControl = *c;
                current = *to;
            } else {
                ok = false;
            }
        } else if (kind == u'A') {
            // Each value is read only if the one before it was there, so an incomplete arc draws
            // nothing.
            const auto rx = reader.number();
            const auto ry = rx ? reader.number() : std::nullopt;
            const auto rotation = ry ? reader.number() : std::nullopt;
            const auto largeArc = rotation ? reader.flag() : std::nullopt;
            const auto sweep = largeArc ? reader.flag() : std::nullopt;
            const auto to = sweep ? point() : std::nullopt;
            if (to) {
                arcTo(path, *rx, *ry, *rotation, *largeArc, *sweep, *to);
                current = *to;
            } else {
                ok = false;
            }
        } else {
            ok = false;
        }
        if (!ok)
            break;
        previous = kind;
        // A command repeats while numbers follow it (pairs after a move are lines); a letter starts the
        // next one.
        if (kind == u'M')
            command = relative ? QChar(u'l') : QChar(u'L');
        // Z takes no numbers, so a new letter is required after it; repeating it for a stray
        // number would loop forever, as nothing would be consumed. At the end of the data
        // command() returns nothing and the loop stops.
        if (kind == u'Z' || !reader.numberFollows())
            command = reader.command();
    }
    return path;
}

QPixmap pixmap(QStringView pathData, int size, const QColor& color, qreal devicePixelRatio) {
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    // Set before the painter starts, so that it works in device-independent units: size 22 at
    // ratio 1.5 has 33 pixels a side but is still painted as 22.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / kViewBox, size / kViewBox);
    painter.fillPath(path(pathData), color);
    return pixmap;
}

} // namespace Glyph
