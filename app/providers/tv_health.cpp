/*
 * Collects signs of life from the scene and the order feed and answers questions about them from
 * the clock in the context. Frame times go into a queue that is trimmed both when a frame is
 * painted and when the count is read, so a scene that stops painting counts down to zero.
 */
#include "app/providers/tv_health.h"

#include <algorithm>

namespace {
constexpr qint64 kMinuteMs = 60 * 1000;
// A scene painting far faster than any screen would still hold only this many frame times.
constexpr std::size_t kMaxFrameTimes = 60 * 240;
} // namespace

TvHealth::TvHealth(AppContext& context)
    : m_context(context)
    , m_startedAt(context.clock().now()) {}

void TvHealth::framePainted() {
    const QDateTime now = m_context.clock().now();
    m_lastFrameAt = now;
    const qint64 nowMs = now.toMSecsSinceEpoch();
    m_frameTimes.push_back(nowMs);
    if (m_frameTimes.size() > kMaxFrameTimes)
        m_frameTimes.pop_front();
    prune(nowMs);
}

// Relies on the oldest time being in front. A frame exactly 60000 ms old is dropped.
void TvHealth::prune(qint64 nowMs) {
    while (!m_frameTimes.empty() && nowMs - m_frameTimes.front() >= kMinuteMs)
        m_frameTimes.pop_front();
}

int TvHealth::framesLastMinute() {
    const qint64 nowMs = m_context.clock().now().toMSecsSinceEpoch();
    prune(nowMs);
    // A clock set back leaves times "in the future": they still count as within the minute.
    return int(m_frameTimes.size());
}

void TvHealth::orderEventArrived() {
    m_lastOrderEventAt = m_context.clock().now();
}

qint64 TvHealth::uptimeSeconds() const {
    // A clock set back before the start would give a negative time, so that reads as zero.
    return std::max<qint64>(0, m_startedAt.secsTo(m_context.clock().now()));
}

void TvHealth::setPictureSource(QObject* owner, std::function<QImage()> source, QuietLimit quiet) {
    m_pictureOwner = owner;
    m_picture = std::move(source);
    m_quiet = std::move(quiet);
    m_sourceSetAt = m_context.clock().now();
}

QImage TvHealth::currentPicture() const {
    // The owner is a QPointer and turns null when the object is destroyed, so its callback is not
    // called afterwards.
    if (!m_pictureOwner || !m_picture)
        return QImage();
    return m_picture();
}

std::optional<std::chrono::milliseconds> TvHealth::sceneQuietLimit() const {
    if (!m_pictureOwner || !m_quiet)
        return std::nullopt;
    return m_quiet();
}

QDateTime TvHealth::lastSceneActivity() const {
    // A frame from before the present source was set belongs to an earlier scene and does not
    // count.
    if (m_lastFrameAt && *m_lastFrameAt > m_sourceSetAt)
        return *m_lastFrameAt;
    return m_sourceSetAt;
}
