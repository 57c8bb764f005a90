#pragma once

#include "app/app_context.h"
#include "app/providers/music_state_notifier.h"
#include "app/providers/settings_notifier.h"
#include "app/services/media_libraries.h"
#include "app/services/media_storage_service.h"
#include "app/services/music_player_service.h"
#include "tests/common/fake_audio_player.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace kelmor::test {

namespace detail {
inline QCoro::Task<> markDone(QCoro::Task<> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
}
} // namespace detail

// Starts a task and runs the event loop until it completes (or timeoutMs passes); true when it did.
inline bool runTask(QCoro::Task<> task, int timeoutMs = 5000) {
    auto done = std::make_shared<bool>(false);
    detail::markDone(std::move(task), done);
    return waitFor([done] { return *done; }, timeoutMs);
}

// A test context with the scripted player, media folders in a temporary folder and every audio duration
// short.
struct AudioTestContext {
    AudioTestContext() {
        factory = &t.context.provide<AudioPlayerFactory>(std::make_unique<FakeAudioPlayerFactory>());
        t.context.provide<MediaStorageServices>(std::make_unique<MediaStorageServices>(root.path()));
        using std::chrono::milliseconds;
        Durations& d = t.context.durations();
        d.announcementStepLimit = milliseconds(40);
        d.chimeCompletionLimit = milliseconds(120);
        d.voiceCompletionLimit = milliseconds(60);
        d.chimeGap = milliseconds(5);
        d.announcementLimit = milliseconds(1500);
        d.announcementSafetyReset = milliseconds(3000);
        d.duckFadeDown = milliseconds(36);
        d.duckFadeUp = milliseconds(54);
    }

    void settings(const std::function<void(SettingsState&)>& change) {
        SettingsState s = settingsProvider(t.context).value();
        change(s);
        settingsProvider(t.context).updateSettings(s);
    }

    // Puts files in a kind's folder and refreshes its library.
    QStringList upload(MediaKind kind, const QStringList& names) {
        const QString dir = t.context.get<MediaStorageServices>().of(kind).mediaDir();
        for (const QString& name : names) {
            QFile file(QDir(dir).filePath(name));
            if (file.open(QIODevice::WriteOnly))
                file.write("x");
        }
        auto& library = mediaLibraryProvider(t.context, kind);
        runTask(library.refresh());
        return library.value();
    }

    QString folder(MediaKind kind) { return t.context.get<MediaStorageServices>().of(kind).mediaDir(); }

    FakeAudioPlayer* player(int index = 0) {
        return index < factory->players.size() ? factory->players.at(index).data() : nullptr;
    }

    QTemporaryDir root;
    TestContext t;
    FakeAudioPlayerFactory* factory = nullptr;
};

// The music player over the scripted player with three tracks in the music folder; tracks end only
// when a test says so.
struct MusicFixture {
    explicit MusicFixture(const QStringList& files = {QStringLiteral("a.mp3"), QStringLiteral("b.mp3"),
                                                      QStringLiteral("c.mp3")}) {
        // Tracks end only when a test says so.
        a.factory->script = [this](const AudioSource& source) {
            FakeAudioScript script;
            script.endAfterMs = std::nullopt;
            if (failing.contains(QFileInfo(source.value()).fileName()))
                script.start = FakeAudioScript::Start::fail;
            else if (holding)
                script.start = FakeAudioScript::Start::hold;
            return script;
        };
        a.upload(MediaKind::musiqa, files);
    }

    MusicPlayerService& music() { return a.t.context.get<MusicPlayerService>(); }
    FakeAudioPlayer& player() {
        music();
        return *a.player(0);
    }
    const MusicState& state() { return musicStateProvider(a.t.context).value(); }
    QStringList plays() {
        QStringList out;
        for (const QString& call : player().calls.filter(QStringLiteral("play ")))
            out << QFileInfo(call.mid(5)).fileName();
        return out;
    }
    void remove(const QString& name) { QFile::remove(QDir(a.folder(MediaKind::musiqa)).filePath(name)); }

    AudioTestContext a;
    QStringList failing;
    // Starts stay open until the test settles them.
    bool holding = false;
};

} // namespace kelmor::test
