#pragma once

#include <QtGlobal>

#include <chrono>
#include <memory>

// A clock that only moves forward, in microseconds from an arbitrary start: what a broadcast times its
// samples by and what TVs align to. Tests hand in one they move themselves.
class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    virtual qint64 nowUs() const = 0;

    static std::unique_ptr<MonotonicClock> createDefault();
};

class SteadyMonotonicClock final : public MonotonicClock {
public:
    qint64 nowUs() const override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

class ManualMonotonicClock final : public MonotonicClock {
public:
    explicit ManualMonotonicClock(qint64 startUs = 1'000'000'000)
        : m_now(startUs) {}
    qint64 nowUs() const override { return m_now; }
    void set(qint64 us) { m_now = us; }
    void advance(qint64 us) { m_now += us; }

private:
    qint64 m_now;
};

inline std::unique_ptr<MonotonicClock> MonotonicClock::createDefault() {
    return std::make_unique<SteadyMonotonicClock>();
}
