#pragma once

#include <atomic>
#include <chrono>

// The last resort that ends the process when quitting takes too long: a library thread that
// does not let go, a teardown that waits for something that never comes. Once armed it cannot be
// called off; a process that ends in time simply ends first. Safe to arm from any thread (not
// from a signal handler), and more than once: the first call sets the deadline.
class ShutdownDeadline {
public:
    // From a stop request of the system (SIGTERM): the saving and the whole teardown.
    static constexpr std::chrono::seconds kStopRequestGrace{6};
    // From the end of the event loop: the teardown alone, which a slow machine may stretch.
    static constexpr std::chrono::seconds kTeardownGrace{10};
    // Exit status of a process the deadline ended.
    static constexpr int kExitCode = 3;

    void arm(std::chrono::milliseconds grace);

private:
    std::atomic_flag m_armed = ATOMIC_FLAG_INIT;
};
