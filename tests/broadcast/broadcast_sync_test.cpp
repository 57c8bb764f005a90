#include "app/live_audio_player/clock_offset_filter.h"
#include "app/live_audio_player/clock_sync_client.h"
#include "app/live_audio_player/live_sync_wire.h"
#include "app/live_audio_player/synced_stream_feed.h"
#include "app/services/audio_broadcast_service.h"
#include "app/services/broadcast_timeline.h"
#include "app/services/plugin_host.h"
#include "platform/clock/monotonic_clock.h"
#include "system_audio_capture/plugin/scripted/scripted_capture_backend.h"
#include "system_audio_capture/plugin/sound_tap_plugin.h"
#include "tests/broadcast/stream_client.h"
#include "tests/common/test_registry.h"
#include "tests/common/test_support.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>

using namespace system_audio_capture;
using kelmor::test::runSync;
using kelmor::test::waitFor;

namespace {
constexpr int kRate = 48000;

// Stereo frames whose samples carry their running number (from 1, so silence is told apart).
QByteArray numbered(qint64 first, qint64 frames) {
    QByteArray out(frames * 4, '\0');
    for (qint64 f = 0; f < frames; ++f) {
        const std::int16_t v = std::int16_t((first + f) % 30000 + 1);
        std::memcpy(out.data() + f * 4, &v, 2);
        std::memcpy(out.data() + f * 4 + 2, &v, 2);
    }
    return out;
}

// A link that holds its packets in order, each for base ± jitter: an answer leaves behind the stream's
// packets (bursts every 10 ms) and waits until they are out, however quick its own way would be.
class QueuedLink {
public:
    QueuedLink(unsigned seed, qint64 baseUs, qint64 jitterUs)
        : m_rng(seed)
        , m_base(baseUs)
        , m_jitter(jitterUs) {}

    qint64 delayUs(int packetsPerBurst) {
        const qint64 sinceBurst = qint64(m_rng() % 10'000);
        qint64 delay = own();
        for (int burst = 0; burst * 10'000 < m_base + m_jitter; ++burst)
            for (int p = 0; p < packetsPerBurst; ++p)
                delay = std::max(delay, own() - sinceBurst - burst * 10'000);
        return delay;
    }

private:
    qint64 own() { return m_base - m_jitter + qint64(m_rng() % quint32(2 * m_jitter + 1)); }

    std::mt19937 m_rng;
    qint64 m_base;
    qint64 m_jitter;
};

int firstSound(const std::vector<std::int16_t>& block) {
    for (std::size_t i = 0; i < block.size(); i += 2)
        if (block[i] != 0)
            return int(i / 2);
    return -1;
}
} // namespace

class ClockOffsetFilterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Exchanges as (sent, remote answer, received) on a TV whose clock is 5 ms behind the broadcast's.
    void offsetFromTheQuickestExchanges_data() {
        QTest::addColumn<QList<QList<qint64>>>("exchanges");
        QTest::addColumn<qint64>("offset");
        QTest::newRow("symmetric") << QList<QList<qint64>>{{0, 5500, 1000}, {10000, 15400, 10800}}
                                   << qint64(5000);
        // Answers that waited on the way back say the broadcast is ahead by less: the quick ones outvote
        // them.
        QTest::newRow("slow answers outvoted")
            << QList<QList<qint64>>{{0, 5500, 1000},          {20000, 25500, 21000},
                                    {40000, 45500, 41000},    {60000, 65500, 61000},
                                    {80000, 85500, 81000},    {100000, 105500, 140000},
                                    {200000, 205500, 260000}, {300000, 305500, 390000}}
            << qint64(5000);
        // One exchange quick on the way out, another quick on the way back: together they pin the offset,
        // where the median of single estimates would be 1.75 ms off.
        QTest::newRow("bounds of different exchanges") << QList<QList<qint64>>{{0, 6000, 10000},
                                                                               {20000, 34000, 30000},
                                                                               {40000, 47000, 51000},
                                                                               {60000, 71000, 72000}}
                                                       << qint64(5000);
        QTest::newRow("answer before question ignored")
            << QList<QList<qint64>>{{0, 5500, 1000}, {5000, 900000, 4000}} << qint64(5000);
    }
    void offsetFromTheQuickestExchanges() {
        QFETCH(QList<QList<qint64>>, exchanges);
        QFETCH(qint64, offset);
        ClockOffsetFilter filter;
        QVERIFY(!filter.offsetUs());
        for (const auto& e : exchanges)
            filter.add(e[0], e[1], e[2]);
        QCOMPARE(filter.offsetUs(), std::optional<qint64>(offset));
    }

    // Ten exchanges a second over a link that queues (its acknowledgements one way, the stream the other):
    // once the filter is full, the offset stays near the truth however the quick exchanges fall.
    void aQueuedLinkKeepsTheOffsetClose_data() {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<qint64>("baseUs");
        QTest::addColumn<qint64>("jitterUs");
        QTest::addColumn<qint64>("worstUs");
        QTest::newRow("clean") << 1u << qint64(150) << qint64(50) << qint64(100);
        for (unsigned seed : {1u, 2u, 3u, 4u})
            QTest::addRow("20 +- 10 ms, seed %u", seed)
                << seed << qint64(20'000) << qint64(10'000) << qint64(1500);
    }
    void aQueuedLinkKeepsTheOffsetClose() {
        QFETCH(unsigned, seed);
        QFETCH(qint64, baseUs);
        QFETCH(qint64, jitterUs);
        QFETCH(qint64, worstUs);
        constexpr qint64 truth = 5000;
        QueuedLink link(seed, baseUs, jitterUs);
        ClockOffsetFilter filter;
        qint64 worst = 0;
        for (int i = 0; i < ClockOffsetFilter::kKept + 1200; ++i) {
            const qint64 sent = i * 100'000;
            const qint64 out = link.delayUs(1);
            const qint64 back = link.delayUs(2);
            filter.add(sent, sent + out + truth, sent + out + back);
            if (i >= ClockOffsetFilter::kKept)
                worst = std::max(worst, std::abs(*filter.offsetUs() - truth));
        }
        QVERIFY2(worst <= worstUs, qPrintable(QStringLiteral("%1 us off").arg(worst)));
    }

    void aSteppedClockIsFollowedOnceTheOldExchangesAreGone() {
        ClockOffsetFilter filter;
        for (int i = 0; i < ClockOffsetFilter::kKept; ++i)
            filter.add(i * 1000'000, i * 1000'000 + 500 + 2000, i * 1000'000 + 1000);
        QCOMPARE(*filter.offsetUs(), qint64(2000));
        for (int i = 0; i < ClockOffsetFilter::kKept; ++i)
            filter.add(i * 1000'000, i * 1000'000 + 500 + 9000, i * 1000'000 + 1000);
        QCOMPARE(*filter.offsetUs(), qint64(9000));
        QCOMPARE(*filter.bestRoundTripUs(), qint64(1000));
    }
};

class BroadcastTimelineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void framesAreNumberedOnTheClock() {
        BroadcastTimeline timeline(kRate, 4);
        QByteArray chunk = numbered(0, 480);
        QCOMPARE(timeline.onChunk(chunk, 1'010'000), qint64(0));
        chunk = numbered(480, 480);
        QCOMPARE(timeline.onChunk(chunk, 1'020'000), qint64(480));
        QCOMPARE(timeline.framesCounted(), qint64(960));
        QCOMPARE(timeline.timeOf(0), qint64(1'000'000));
        QCOMPARE(timeline.timeOf(480), qint64(1'010'000));
        // A broken frame at the end is no frame.
        chunk = QByteArray(7, '\1');
        QCOMPARE(timeline.onChunk(chunk, 1'030'000), qint64(960));
        QCOMPARE(chunk.size(), 4);
    }

    // A sound card whose clock runs ppm off this computer's: 480 frames come every 10 ms × (1 − ppm).
    void aDriftingCardIsHeldOnTheClock_data() {
        QTest::addColumn<int>("ppm");
        QTest::addColumn<bool>("corrected");
        QTest::newRow("on time") << 0 << false;
        QTest::newRow("card fast") << 1000 << true;
        QTest::newRow("card slow") << -1000 << true;
        // Far faster than any sound card: a backlog or a scripted capture, not drift.
        QTest::newRow("burst") << 200'000 << false;
    }
    void aDriftingCardIsHeldOnTheClock() {
        QFETCH(int, ppm);
        QFETCH(bool, corrected);
        BroadcastTimeline timeline(kRate, 4);
        const qint64 step = 10'000LL * (1'000'000 - ppm) / 1'000'000;
        qint64 now = 1'000'000;
        qint64 worst = 0;
        for (int i = 0; i < 3000; ++i) { // 30 s of chunks
            now += step;
            QByteArray chunk = numbered(0, 480);
            timeline.onChunk(chunk, now);
            if (i > 1500 && corrected) {
                // Where the timeline says the last frame was captured, against when it was read.
                worst = std::max(worst, std::abs(timeline.timeOf(timeline.framesCounted()) - now));
            }
        }
        if (corrected) {
            QVERIFY(timeline.correctionFrames() != 0);
            QCOMPARE(timeline.correctionFrames() < 0, ppm > 0);
            // Held within the tolerance and one window's drift, however long it runs.
            QVERIFY2(worst <= BroadcastTimeline::kToleranceUs + 2 * std::abs(ppm) + 100,
                     qPrintable(QString::number(worst)));
        } else {
            QCOMPARE(timeline.correctionFrames(), qint64(0));
        }
    }
};

class SyncedStreamFeedTest : public QObject {
    Q_OBJECT
private:
    static constexpr qint64 kStartUs = 1'000'000; // frame 0 captured, broadcast clock
    static constexpr qint64 kOffsetUs = -500'000; // broadcast clock minus the TV's
    static constexpr qint64 kDelayUs = 80'000;
    static constexpr qint64 kDueUs = kStartUs + kDelayUs - kOffsetUs; // frame 0 due, TV clock

    std::vector<std::int16_t> block(SyncedStreamFeed& feed, qint64 heardAtUs, int frames = 480) {
        std::vector<std::int16_t> out(std::size_t(frames) * 2, 7);
        feed.fill(out.data(), frames, heardAtUs);
        return out;
    }

private Q_SLOTS:
    void withoutTheClockNothingPlaysAndNothingIsLost() {
        SyncedStreamFeed feed(kRate, 2, kStartUs);
        feed.setDelayUs(kDelayUs);
        feed.push(numbered(0, 4800));
        QCOMPARE(firstSound(block(feed, kDueUs)), -1);
        QCOMPARE(feed.framesPlayed(), qint64(0));
        feed.setOffsetUs(kOffsetUs);
        const auto out = block(feed, kDueUs);
        QCOMPARE(out[0], std::int16_t(1));
    }

    // The output's next block is heard at a moment before, at or after frame 0 is due.
    void eachFrameIsHeardAtItsTime_data() {
        QTest::addColumn<qint64>("heardAtUs");
        QTest::addColumn<int>("silentFrames");
        QTest::addColumn<int>("firstValue");
        QTest::newRow("on time") << kDueUs << 0 << 1;
        QTest::newRow("within the dead band") << kDueUs - 200 << 0 << 1;
        QTest::newRow("5 ms early") << kDueUs - 5'000 << 240 << 1;
        QTest::newRow("a delay more chosen") << kDueUs - 8'000 << 384 << 1;
        // Late: the frames that can no longer be heard on time are dropped.
        QTest::newRow("5 ms late") << kDueUs + 5'000 << 0 << 241;
    }
    void eachFrameIsHeardAtItsTime() {
        QFETCH(qint64, heardAtUs);
        QFETCH(int, silentFrames);
        QFETCH(int, firstValue);
        SyncedStreamFeed feed(kRate, 2, kStartUs);
        feed.setDelayUs(kDelayUs);
        feed.setOffsetUs(kOffsetUs);
        feed.push(numbered(0, 4800));
        const auto out = block(feed, heardAtUs);
        QCOMPARE(firstSound(out), silentFrames);
        QCOMPARE(int(out[std::size_t(2 * silentFrames)]), firstValue);
    }

    void dataThatComesLateIsDroppedAndCounted() {
        SyncedStreamFeed feed(kRate, 2, kStartUs);
        feed.setDelayUs(kDelayUs);
        feed.setOffsetUs(kOffsetUs);
        feed.push(numbered(0, 480));
        block(feed, kDueUs); // on time: locked
        QCOMPARE(feed.stats().lateFrames, qint64(0));
        // The next 10 ms did not come in time: the output played silence for them.
        const auto gap = block(feed, kDueUs + 10'000);
        QCOMPARE(firstSound(gap), -1);
        // They come 30 ms later than they could be heard: dropped, and the stream rejoins its timeline.
        feed.push(numbered(480, 4800));
        const auto out = block(feed, kDueUs + 20'000);
        QCOMPARE(int(out[0]), 960 + 1);
        QCOMPARE(feed.stats().lateFrames, qint64(480));
        QCOMPARE(feed.stats().lateEvents, qint64(1));
        const auto next = block(feed, kDueUs + 30'000);
        QCOMPARE(int(next[0]), 1440 + 1);
        // A delay chosen anew moves the whole timeline: the jump is no late data.
        feed.setDelayUs(kDelayUs - 20'000);
        block(feed, kDueUs + 40'000);
        QCOMPARE(feed.stats().lateEvents, qint64(1));
    }

    // A block runs short by a little (the network held the next frames): those frames are due while the
    // output plays silence, so they go when they come, and what follows is heard at its time.
    void aShortBlockLeavesNoLateness_data() {
        QTest::addColumn<int>("missing");
        QTest::newRow("1 ms") << 48;
        QTest::newRow("2 ms") << 96;
        QTest::newRow("3.5 ms") << 168;
    }
    void aShortBlockLeavesNoLateness() {
        QFETCH(int, missing);
        SyncedStreamFeed feed(kRate, 2, kStartUs);
        feed.setDelayUs(kDelayUs);
        feed.setOffsetUs(kOffsetUs);
        feed.push(numbered(0, 480));
        block(feed, kDueUs);
        feed.push(numbered(480, 480 - missing));
        const auto shortBlock = block(feed, kDueUs + 10'000);
        QCOMPARE(int(shortBlock[std::size_t(2 * (479 - missing))]), 960 - missing);
        QCOMPARE(int(shortBlock[std::size_t(2 * (480 - missing))]), 0);
        feed.push(numbered(960 - missing, 4800));
        for (int k = 2; k < 5; ++k) {
            const auto out = block(feed, kDueUs + k * 10'000);
            QCOMPARE(int(out[0]), k * 480 + 1);
        }
        QCOMPARE(feed.stats().lateFrames, qint64(missing));
        QCOMPARE(feed.stats().lateEvents, qint64(1));
        QCOMPARE(feed.stats().driftFrames, qint64(0));
    }

    // A sound card that plays ppm faster or slower than the TV's clock: its blocks are heard further apart
    // or closer together than their length. The feed follows by single frames; the delay never grows.
    void driftIsFollowedBySingleFrames_data() {
        QTest::addColumn<int>("ppm");
        QTest::newRow("card fast") << 1000;
        QTest::newRow("card slow") << -1000;
        QTest::newRow("card exact") << 0;
    }
    void driftIsFollowedBySingleFrames() {
        QFETCH(int, ppm);
        SyncedStreamFeed feed(kRate, 2, kStartUs);
        feed.setDelayUs(kDelayUs);
        feed.setOffsetUs(kOffsetUs);
        const qint64 blocks = 6000; // a minute
        qint64 pushed = 0;
        double heardAt = double(kDueUs);
        qint64 worst = 0;
        for (qint64 b = 0; b < blocks; ++b) {
            // The stream arrives in real time on the TV's clock, 20 ms before it is due.
            const qint64 arrived = (qint64(heardAt) - kDueUs + 20'000) * kRate / 1'000'000;
            feed.push(numbered(pushed, arrived - pushed));
            pushed = arrived;
            block(feed, qint64(heardAt));
            worst = std::max(worst, std::abs(feed.stats().errorUs));
            // 480 frames of this card last 10 ms × (1 − ppm) of the TV's clock.
            heardAt += 10'000.0 * (1'000'000 - ppm) / 1'000'000;
        }
        const LiveSyncStats stats = feed.stats();
        QCOMPARE(stats.lateFrames, qint64(0));
        QVERIFY2(worst <= PlayoutSchedule::kDeadbandUs + 40, qPrintable(QString::number(worst)));
        // 1000 ppm over a minute is 60 ms: about 2880 frames, taken one at a time.
        const qint64 expected = qint64(std::abs(ppm)) * blocks * 480 / 1'000'000;
        QVERIFY2(std::abs(stats.driftFrames - expected) <= 24,
                 qPrintable(QString::number(stats.driftFrames)));
    }
};

namespace {
// A broadcasting remote over the scripted capture on a clock the test moves.
struct SyncRig {
    std::shared_ptr<std::atomic<std::int64_t>> now = std::make_shared<std::atomic<std::int64_t>>(990);
    kelmor::test::TestContext test;
    ManualMonotonicClock* clock = nullptr;
    AudioBroadcastService* service = nullptr;
    qint64 captured = 0;

    explicit SyncRig(int packets) {
        test.context.durations().capturePoll = std::chrono::milliseconds(5);
        test.context.durations().broadcastStopGrace = std::chrono::milliseconds(200);
        clock = &test.context.provide<MonotonicClock>(std::make_unique<ManualMonotonicClock>(7'000'000));
        ScriptedPass pass;
        pass.format = {kRate, 2, 16, false};
        for (int i = 0; i < packets; ++i) {
            const QByteArray frames = numbered(i * 480, 480);
            pass.packets.push_back(
                {1000 + 10 * i, std::vector<std::uint8_t>(frames.begin(), frames.end()), 480, false, {}});
        }
        auto engineClock = [now = now] { return now->load(); };
        auto backend = std::make_unique<ScriptedCaptureBackend>(std::vector<ScriptedPass>{pass}, engineClock);
        CaptureTimings timings;
        timings.idlePoll = std::chrono::milliseconds(1);
        registerSoundTapPlugin(test.context.get<PluginHost>().registrar("SoundTapPlugin"),
                               std::make_unique<CaptureEngine>(std::move(backend), timings, engineClock));
        service = &test.context.provide<AudioBroadcastService>(
            std::make_unique<AudioBroadcastService>(test.context, 0, QHostAddress(QHostAddress::LocalHost)));
        QObject::connect(&service->capture(), &SystemAudioCapture::chunk, service,
                         [this](const QByteArray& chunk) { captured += chunk.size(); });
    }
    ~SyncRig() {
        if (service->isBroadcasting())
            runSync(service->stop());
    }
    bool deliver(int count) {
        for (int i = 0; i < count; ++i) {
            now->store(1000 + 10 * i);
            clock->advance(10'000);
            if (!waitFor([&] { return captured >= qint64(i + 1) * 480 * 4; }))
                return false;
        }
        return true;
    }
    QByteArray withKey(const char* path) const { return path + ("?k=" + service->streamKey().toLatin1()); }
};
} // namespace

class BroadcastClockTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theStreamSaysWhenItsFirstFrameWasCaptured() {
        SyncRig rig(20);
        QVERIFY(!runSync(rig.service->start()).has_value());
        QVERIFY(rig.deliver(5));
        QVERIFY(waitFor(
            [&] { return rig.service->timeline() && rig.service->timeline()->framesCounted() == 2400; }));
        const qint64 expectedStart = rig.service->timeline()->timeOf(2400);
        StreamClient client;
        QVERIFY(client.open(rig.service->serverPort(), "GET", rig.withKey("/stream")));
        QVERIFY(client.waitForBody(44));
        QCOMPARE(client.header(live_sync::streamStartHeader).toLongLong(), expectedStart);
        QCOMPARE(client.header(live_sync::targetDelayHeader),
                 QByteArray::number(AudioBroadcastService::defaultTargetDelayMs));
        // The body is the plain stream a TV that knows nothing of the headers plays: header, then frames.
        QCOMPARE(client.body().left(4), QByteArray("RIFF"));
        QVERIFY(rig.deliver(10));
        QVERIFY(client.waitForBody(44 + 4 * 480 * 4));
        std::int16_t first = 0;
        std::memcpy(&first, client.body().constData() + 44, 2);
        QCOMPARE(int(first), 2400 + 1);
    }

    void theClockAnswersOnlyWithTheKey() {
        SyncRig rig(5);
        rig.service->setTargetDelayMs(95);
        QVERIFY(!runSync(rig.service->start()).has_value());
        rig.clock->set(123'456'789);
        StreamClient keyed;
        QVERIFY(keyed.open(rig.service->serverPort(), "GET", rig.withKey(live_sync::clockPath)));
        QVERIFY(keyed.waitForHead());
        QCOMPARE(keyed.status(), 200);
        QCOMPARE(keyed.header(live_sync::clockHeader), QByteArray("123456789"));
        QCOMPARE(keyed.header(live_sync::targetDelayHeader), QByteArray("95"));
        StreamClient stranger;
        QVERIFY(stranger.open(rig.service->serverPort(), "GET", "/clock?k=0000"));
        QVERIFY(stranger.waitForHead());
        QCOMPARE(stranger.status(), 404);
        QVERIFY(stranger.header(live_sync::clockHeader).isEmpty());
    }

    void aTvAlignsToTheBroadcastsClock() {
        SyncRig rig(5);
        rig.service->setTargetDelayMs(60);
        QVERIFY(!runSync(rig.service->start()).has_value());
        rig.clock->set(9'000'000);
        ManualMonotonicClock tvClock(1'000'000);
        const QUrl stream(QStringLiteral("http://127.0.0.1:%1/stream?k=%2")
                              .arg(rig.service->serverPort())
                              .arg(rig.service->streamKey()));
        ClockSyncClient sync(tvClock, ClockSyncClient::clockUrlFor(stream), std::chrono::milliseconds(5));
        sync.start();
        QVERIFY(waitFor([&] { return sync.exchanges() >= ClockSyncClient::kFirstBurst; }));
        QCOMPARE(sync.offsetUs(), std::optional<qint64>(8'000'000));
        QCOMPARE(sync.targetDelayMs(), std::optional<int>(60));
        // The broadcast's clock moves on faster than the TV's: the next exchanges follow it.
        rig.clock->advance(1'000);
        const int before = sync.exchanges();
        QVERIFY(waitFor([&] { return sync.exchanges() >= before + ClockOffsetFilter::kKept; }));
        QCOMPARE(sync.offsetUs(), std::optional<qint64>(8'001'000));
        // A key of another broadcast gets no answer to align to.
        QUrl stranger = ClockSyncClient::clockUrlFor(stream);
        stranger.setQuery(QStringLiteral("k=00"));
        ClockSyncClient outsider(tvClock, stranger, std::chrono::milliseconds(50));
        outsider.start();
        QTest::qWait(200);
        QCOMPARE(outsider.exchanges(), 0);
        QVERIFY(!outsider.offsetUs());
    }

    void theDelayIsBoundedAndKept_data() {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("kept");
        QTest::newRow("default") << -1 << AudioBroadcastService::defaultTargetDelayMs;
        QTest::newRow("wired LAN") << 65 << 65;
        QTest::newRow("below the floor") << 0 << AudioBroadcastService::minTargetDelayMs;
        QTest::newRow("above the ceiling") << 99999 << AudioBroadcastService::maxTargetDelayMs;
    }
    void theDelayIsBoundedAndKept() {
        QFETCH(int, chosen);
        QFETCH(int, kept);
        SyncRig rig(0);
        if (chosen >= 0)
            rig.service->setTargetDelayMs(chosen);
        QCOMPARE(rig.service->targetDelayMs(), kept);
    }
};

KELMOR_TEST(ClockOffsetFilterTest)
KELMOR_TEST(BroadcastTimelineTest)
KELMOR_TEST(SyncedStreamFeedTest)
KELMOR_TEST(BroadcastClockTest)
#include "broadcast_sync_test.moc"
