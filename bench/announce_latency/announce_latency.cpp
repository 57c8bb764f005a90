// Measures, on a real sound server, the time from announceOrder("57") to the chime's first audible
// sample at the sink's monitor (median of the runs), the silence at each clip boundary (the start of a
// clip in the recording minus the end of the clip before it, its start plus its own decoded length; the
// first is the chime-to-first-word gap, meant to be 250 ms), and the time from the last audible sample
// of the last word to the moment announceOrder completes. Run with a PulseAudio null sink as
// scripts/test.sh sets up.
#include "app/app_context.h"
#include "app/providers/settings_notifier.h"
#include "app/services/audio_tts_service.h"
#include "app/services/media_storage_service.h"
#include "platform/assets/asset_paths.h"
#include "tests/audio/sink_recorder.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The time is stored before the flag, so whoever sees the flag set also finds a valid time.
QCoro::Task<> announce(AudioTtsService& tts, bool* done, SinkRecorder::Clock::time_point* at) {
    co_await tts.announceOrder(QStringLiteral("57"));
    *at = SinkRecorder::Clock::now();
    *done = true;
}

// Sorts its own copy, so the caller's order of runs stays. 1, 3, 9 give 3; 1, 3, 5, 9 give (3 + 5)
// / 2 = 4; no values give 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The first run is left out of the medians, so at least two runs are needed for a figure.
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    if (!SinkRecorder::serverAvailable()) {
        std::fprintf(stderr, "no PulseAudio server answers\n");
        return 1;
    }
    // Declared before the context, so the directory is removed only after the services that use it
    // are gone.
    QTemporaryDir root;
    AppContext context(std::make_unique<MemoryPreferences>());
    context.provide<MediaStorageServices>(std::make_unique<MediaStorageServices>(root.path()));
    SettingsState settings = settingsProvider(context).value();
    settings.enableChime = true;
    settings.enableTts = true;
    settings.chimeSound = QStringLiteral("asset:bell_ring");
    settingsProvider(context).updateSettings(settings);
    auto& tts = context.get<AudioTtsService>();

    // The order in which the parts of the announcement for 57 are expected. The search below walks
    // the recording in this order, and the gaps are indexed by it.
    const QStringList clips{QStringLiteral("chimes/bell_ring.mp3"), QStringLiteral("audio/50.mp3"),
                            QStringLiteral("audio/7.mp3"), QStringLiteral("audio/ready.mp3")};
    std::vector<std::vector<float>> envelopes;
    for (const QString& clip : clips)
        envelopes.push_back(envelopeOf(decodeFile(assetPath(clip))));

    std::vector<double> firstSample;
    std::vector<double> answer;
    // One list per boundary: four clips have three.
    std::vector<std::vector<double>> gaps(clips.size() - 1);
    int unlocated = 0;
    for (int run = 0; run < runs; ++run) {
        SinkRecorder recorder;
        recorder.start();
        QTest::qWait(300);
        // Marks where this run begins in the recording, so that anything recorded earlier is not
        // taken for the chime.
        const std::size_t before = recorder.samples().size();
        // Read directly before the call, because the coroutine starts working at once and that
        // work belongs to the latency.
        const auto started = SinkRecorder::Clock::now();
        bool done = false;
        SinkRecorder::Clock::time_point doneAt;
        announce(tts, &done, &doneAt);
        // Waiting this way keeps the event loop running, which the coroutine needs to go on. A run
        // that takes over 30 seconds is reported, and its answer time is left out.
        if (!QTest::qWaitFor([&] { return done; }, 30000))
            std::fprintf(stderr, "run %d did not finish\n", run + 1);
        // Gives the end of the last word time to reach the recorder before it stops.
        QTest::qWait(300);
        recorder.stop();

        const long first = recorder.firstLoudSample(before);
        const double latencyMs =
            first < 0 ? -1
                      : std::chrono::duration<double, std::milli>(recorder.timeOf(first) - started).count();
        const std::vector<float> heard = envelopeOf(recorder.samples());
        // Turns a sample index into an envelope step of 10 ms. At 48000 samples a second, for
        // example, sample 14400 is step 30.
        int from = int(before / (SinkRecorder::kRate / 100));
        std::vector<int> starts;
        for (const auto& envelope : envelopes) {
            const auto [at, score] = locate(heard, envelope, from);
            // A match scoring 0.8 or less counts as not found and is marked -1.
            starts.push_back(score > 0.8 ? at : -1);
            // The next search starts 30 ms before this clip's expected end, so a follower that
            // comes slightly early is still found. A clip at step 40 with 60 steps moves the
            // search to 97.
            from = at + int(envelope.size()) - 3;
        }
        std::printf("run %2d: first sample %7.1f ms, gaps", run + 1, latencyMs);
        const bool located = std::none_of(starts.begin(), starts.end(), [](int at) { return at < 0; });
        for (std::size_t k = 1; k < starts.size(); ++k) {
            // In steps of 10 ms: a clip at 40 with 60 steps, followed by one at 125, gives (125 -
            // 40 - 60) * 10 = 250 ms. A negative gap means the clips overlap.
            const double gap = (starts[k] - starts[k - 1] - int(envelopes[k - 1].size())) * 10.0;
            // One clip that was not found distorts the gaps on both its sides, so the whole run's
            // gaps stay out of the medians, as do those of the cold first run.
            if (run > 0 && located)
                gaps[k - 1].push_back(gap);
            std::printf(" %6.0f", gap);
        }
        if (!located) {
            ++unlocated;
            std::printf(" ms (a clip was not found in the recording: gaps left out)\n");
        } else {
            std::printf(" ms\n");
        }
        if (run > 0 && latencyMs >= 0)
            firstSample.push_back(latencyMs);
        // The last audible sample of the recording: the end of the last word.
        const std::vector<float> samples = recorder.samples();
        long lastLoud = -1;
        // Walks backwards from the end to the start of the run. The test comes before the
        // decrement, so with 5 samples and a start of 3 it visits 4 and then 3, and the unsigned
        // index cannot wrap inside the loop.
        for (std::size_t i = samples.size(); i-- > before;) {
            if (std::abs(samples[i]) > 0.003f) {
                lastLoud = long(i);
                break;
            }
        }
        if (done && lastLoud >= 0) {
            // Negative when the announcement completes before its last audible sample has been
            // played.
            const double answerMs =
                std::chrono::duration<double, std::milli>(doneAt - recorder.timeOf(std::size_t(lastLoud)))
                    .count();
            std::printf("        last word to answer %7.1f ms\n", answerMs);
            if (run > 0)
                answer.push_back(answerMs);
        }
    }
    std::printf("\nmedian time to the chime's first sample (runs 2..%d): %.1f ms (first run: cold start)\n",
                runs, median(firstSample));
    // The maximum is guarded because a single run, or runs with missing clips, can leave a list
    // empty.
    for (std::size_t k = 0; k < gaps.size(); ++k) {
        std::printf("median gap %s -> %s (runs 2..): %.0f ms (max %.0f)\n", qPrintable(clips[int(k)]),
                    qPrintable(clips[int(k + 1)]), median(gaps[k]),
                    gaps[k].empty() ? 0.0 : *std::max_element(gaps[k].begin(), gaps[k].end()));
    }
    std::printf("median last word to answer (runs 2..): %.1f ms (max %.1f)\n", median(answer),
                answer.empty() ? 0.0 : *std::max_element(answer.begin(), answer.end()));
    // Unlike the medians, this count includes the first run.
    std::printf("runs whose recording did not show every clip: %d\n", unlocated);
    return 0;
}
