/*
 * Opens an X connection of its own, creates and maps a small window, gives it the input focus, and
 * starts a reader thread that stamps each key press and release reaching the window with the
 * steady clock. The reader and takeArrival share a deque guarded by one mutex: the reader appends
 * and notifies the condition variable, and takeArrival pops entries, dropping those that do not
 * match. A pipe stops the reader: the destructor writes one byte, the reader's poll wakes and
 * returns, and the thread is joined. If the display or the pipe cannot be opened, no window or
 * thread exists and isReady stays false.
 */
#include "FocusedWindow.h"

#include "SteadyClock.h"

#include <poll.h>
#include <unistd.h>
#include <cerrno>

#include <X11/Xlib.h>

FocusedWindow::FocusedWindow() {
    m_display = XOpenDisplay(nullptr);
    if (!m_display || pipe(m_wakeup) != 0) {
        return;
    }
    const int screen = DefaultScreen(m_display);
    m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 0, 0, 200, 100, 0,
                                   BlackPixel(m_display, screen), WhitePixel(m_display, screen));
    XSelectInput(m_display, m_window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(m_display, m_window);
    XEvent event;
    // A window that is not yet viewable cannot take the input focus, so the constructor waits for
    // MapNotify before setting it.
    do {
        XWindowEvent(m_display, m_window, StructureNotifyMask, &event);
    } while (event.type != MapNotify);
    XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
    // Makes the server process the focus request before the focus is read back.
    XSync(m_display, False);
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(m_display, &focus, &revertTo);
    // Ready only when the server reports the focus on this very window.
    m_ready = focus == m_window;
    m_reader = std::thread(&FocusedWindow::read, this);
}

FocusedWindow::~FocusedWindow() {
    if (m_reader.joinable()) {
        const char stop = 0;
        // One byte on the pipe ends the reader's poll. If the byte cannot be written, the thread
        // cannot be woken, so it is detached rather than joined forever.
        if (write(m_wakeup[1], &stop, 1) == 1) {
            m_reader.join();
        } else {
            m_reader.detach();
        }
    }
    // Both pipe ends are closed; ends still at -1 were never opened.
    for (int fd : m_wakeup) {
        if (fd >= 0) {
            close(fd);
        }
    }
    if (m_display) {
        XCloseDisplay(m_display);
    }
}

std::optional<qint64> FocusedWindow::takeArrival(unsigned keycode, bool pressed,
                                                 std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The deadline is fixed once, so wake-ups that find nothing matching do not stretch the total
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        while (!m_arrivals.empty()) {
            const Arrival arrival = m_arrivals.front();
            m_arrivals.pop_front();
            if (arrival.keycode == keycode && arrival.pressed == pressed) {
                return arrival.at;
            }
        }
        // After a timeout, events that arrived meanwhile are still examined. Only a timeout with
        // an empty queue gives nullopt.
        if (m_arrived.wait_until(lock, deadline) == std::cv_status::timeout && m_arrivals.empty()) {
            return std::nullopt;
        }
    }
}

void FocusedWindow::read() {
    pollfd sources[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wakeup[0], POLLIN, 0}};
    for (;;) {
        // Events already read into Xlib's queue would not wake poll on the socket, so they are
        // drained before each poll.
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == KeyPress || event.type == KeyRelease) {
                // The clock is read before the lock is taken, so waiting for the mutex does not
                // enter the arrival time.
                const qint64 at = steadyNanoseconds();
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_arrivals.push_back({event.xkey.keycode, event.type == KeyPress, at});
                m_arrived.notify_all();
            }
        }
        // A poll interrupted by a signal is simply retried.
        if (poll(sources, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        // The reader stops on the wake byte or on an error or hang-up of the X connection.
        if (sources[1].revents != 0 || (sources[0].revents & (POLLERR | POLLHUP))) {
            return;
        }
    }
}
