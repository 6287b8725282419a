#pragma once

#include <QtGlobal>
#include <chrono>

// One monotonic time base for every thread of the benchmark.
inline qint64 steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
