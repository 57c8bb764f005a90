#pragma once

#include "platform/video/video_player.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace kelmor::test {

class FakeVideoPlayerFactory;

// How a scripted player answers open() of a file.
struct FakeVideoScript {
    enum class Open { ok, fail, hang };
    Open open = Open::ok;
    int openAfterMs = 0; // ok and fail answer after this long; hang waits out the caller's limit
    QString error = QStringLiteral("fake: video ochilmadi");
    QImage frame;        // handed out as the current picture once playing
    bool shaped = false; // says the frame is in the asked shape already

    static FakeVideoScript failing() {
        FakeVideoScript script;
        script.open = Open::fail;
        return script;
    }
};

// A video player that decodes nothing and records its calls as text: "open <path>", "play loop",
// "play once", "volume 0", "close".
class FakeVideoPlayer final : public VideoPlayer {
    Q_OBJECT
public:
    FakeVideoPlayer(FakeVideoPlayerFactory& factory, int index);

    QCoro::Task<std::optional<QString>> open(QString path, std::chrono::milliseconds limit) override;
    QCoro::Task<std::optional<QString>> play(bool loop) override;
    void setVolume(double volume) override;
    double volume() const override { return m_volume; }
    QCoro::Task<> close() override;
    QImage currentFrame() const override { return m_playing ? m_script.frame : QImage(); }
    bool shapesFrames() const override { return m_script.shaped; }

    // The file played to its end / failed in the middle.
    void finish() { Q_EMIT ended(); }
    void breakDown(const QString& error) { Q_EMIT failed(error); }

    QString path;
    bool playing() const { return m_playing; }
    bool looping() const { return m_loop; }
    bool closed() const { return m_closed; }
    int index() const { return m_index; }

private:
    void record(const QString& call);

    FakeVideoPlayerFactory& m_factory;
    int m_index;
    FakeVideoScript m_script;
    double m_volume = 1.0;
    bool m_playing = false;
    bool m_loop = false;
    bool m_closed = false;
};

class FakeVideoPlayerFactory final : public VideoPlayerFactory {
public:
    std::unique_ptr<VideoPlayer> create() override;

    // Every player made so far (null once destroyed), in order of creation.
    QList<QPointer<FakeVideoPlayer>> players;
    // Every call of every player as "<index>: <call>".
    QStringList events;
    std::function<FakeVideoScript(const QString& path)> script = [](const QString&) {
        return FakeVideoScript{};
    };

    FakeVideoPlayer* last() const { return players.isEmpty() ? nullptr : players.last().data(); }
};

} // namespace kelmor::test
