/*
 * Stands in for a real video player: it records each call in the factory's events and answers
 * open() from the script chosen for that file. The script is kept after opening, because
 * currentFrame() takes its picture from it while playing.
 */
#include "tests/common/fake_video_player.h"

#include <qcoro/qcorotimer.h>

namespace kelmor::test {

FakeVideoPlayer::FakeVideoPlayer(FakeVideoPlayerFactory& factory, int index)
    : m_factory(factory)
    , m_index(index) {}

void FakeVideoPlayer::record(const QString& call) {
    m_factory.events.append(QString::number(m_index) + QStringLiteral(": ") + call);
}

QCoro::Task<std::optional<QString>> FakeVideoPlayer::open(QString file, std::chrono::milliseconds limit) {
    record(QStringLiteral("open ") + file);
    path = file;
    m_script = m_factory.script(file);
    QPointer<FakeVideoPlayer> self(this);
    if (m_script.open == FakeVideoScript::Open::hang) {
        // The whole limit passes before the error comes back. Only the coroutine's own copy of
        // limit is used afterwards, so the player may be gone by then.
        co_await QCoro::sleepFor(limit);
        co_return QStringLiteral("video %1 ms ichida ochilmadi").arg(limit.count());
    }
    if (m_script.openAfterMs > 0) {
        // The delay applies to a scripted failure as well as to a success.
        co_await QCoro::sleepFor(std::chrono::milliseconds(m_script.openAfterMs));
        if (!self) // the player was let go while it opened
            co_return QStringLiteral("video yopildi");
    }
    if (m_script.open == FakeVideoScript::Open::fail)
        co_return m_script.error;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> FakeVideoPlayer::play(bool loop) {
    record(loop ? QStringLiteral("play loop") : QStringLiteral("play once"));
    m_playing = true;
    m_loop = loop;
    // Sent after m_playing is set, since currentFrame() gives an empty image until then.
    Q_EMIT frameChanged();
    co_return std::nullopt;
}

void FakeVideoPlayer::setVolume(double volume) {
    m_volume = volume;
    record(QStringLiteral("volume ") + QString::number(volume));
}

QCoro::Task<> FakeVideoPlayer::close() {
    record(QStringLiteral("close"));
    m_playing = false;
    m_closed = true;
    co_return;
}

std::unique_ptr<VideoPlayer> FakeVideoPlayerFactory::create() {
    auto player = std::make_unique<FakeVideoPlayer>(*this, int(players.size()));
    players.append(player.get());
    return player;
}

} // namespace kelmor::test
