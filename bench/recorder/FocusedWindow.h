#pragma once

#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

// A window of another X client holding the keyboard focus, as the program the user types into:
// its own connection, read by its own thread, which notes when each key event arrives.
class FocusedWindow {
public:
    FocusedWindow();
    ~FocusedWindow();
    FocusedWindow(const FocusedWindow&) = delete;
    FocusedWindow& operator=(const FocusedWindow&) = delete;

    // Mapped and focused, with its reader running.
    bool isReady() const { return m_ready; }
    // The steady-clock time (ns) at which the next key event of this kind reached the window;
    // events of other keys or kinds before it are dropped. Nothing after timeout.
    std::optional<qint64> takeArrival(unsigned keycode, bool pressed,
                                      std::chrono::milliseconds timeout);

private:
    struct Arrival {
        unsigned keycode;
        bool pressed;
        qint64 at;
    };

    void read();

    struct _XDisplay* m_display = nullptr;
    unsigned long m_window = 0;
    int m_wakeup[2] = {-1, -1};
    bool m_ready = false;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<Arrival> m_arrivals;
    std::thread m_reader;
};
