#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

// Plays a sine tone into a PulseAudio sink from a thread of its own until destroyed: the sound a
// computer plays, for the tests that capture or broadcast it.
class TonePlayer {
public:
    struct Tone {
        int rate = 48000;
        int channels = 1;
        double frequency = 1000;
        double amplitude = 12000; // of 32767
    };

    TonePlayer(const char* sink, Tone tone);
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

private:
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};

// Frequency from the spacing of zero crossings; gaps (silence while the machine was busy) are left out.
template <typename Sample>
double crossingFrequency(const std::vector<Sample>& samples, std::size_t from, std::size_t to, int rate) {
    std::vector<double> gaps;
    std::size_t last = 0;
    for (std::size_t i = from + 1; i < std::min(samples.size(), to); ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0)) {
            if (last)
                gaps.push_back(double(i - last));
            last = i;
        }
    }
    if (gaps.size() < 10)
        return 0;
    std::vector<double> sorted = gaps;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    double sum = 0;
    int count = 0;
    for (double g : gaps) {
        if (g <= median * 1.5) {
            sum += g;
            ++count;
        }
    }
    return count ? rate / (2 * sum / count) : 0;
}
