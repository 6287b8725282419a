#pragma once

#include <mutex>
#include <thread>
#include <vector>

// What a library's callbacks delivered, and on which threads: device events and data reports, as
// much of each as the test keeps (Event, Report). Filled from any thread, read from the test's.
template <typename Event, typename Report>
class CallbackRecorder {
public:
    void addEvent(const Event& event) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
        m_threads.push_back(std::this_thread::get_id());
    }
    void addReport(const Report& report) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reports.push_back(report);
        m_threads.push_back(std::this_thread::get_id());
    }

    std::vector<Event> events() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    std::vector<Report> reports() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }
    // True when something was delivered, and none of it on the calling thread.
    bool allOnOtherThreads() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::thread::id& id : m_threads) {
            if (id == std::this_thread::get_id()) {
                return false;
            }
        }
        return !m_threads.empty();
    }

    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
        m_reports.clear();
        m_threads.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
    std::vector<Report> m_reports;
    std::vector<std::thread::id> m_threads;
};
