#pragma once

#include <chrono>

// Every fixed duration of the system in one place. The context owns a copy, so a test can shorten any
// of them before the service that uses it is created.
struct Durations {
    using ms = std::chrono::milliseconds;

    ms preferencesOpenLimit{5000};
};
