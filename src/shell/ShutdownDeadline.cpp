#include "shell/ShutdownDeadline.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

void ShutdownDeadline::arm(std::chrono::milliseconds grace) {
    if (m_armed.test_and_set()) {
        return;
    }
    // Detached: the process may end normally while it sleeps, and nothing waits for it.
    std::thread([grace] {
        std::this_thread::sleep_for(grace);
        std::fputs("zelk: quitting took too long; ending now\n", stderr);
        std::fflush(stderr);
        // No destructors and no exit handlers: they are what may be stuck.
        std::_Exit(kExitCode);
    }).detach();
}
