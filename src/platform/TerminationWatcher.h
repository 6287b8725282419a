#pragma once

#include <QObject>
#include <functional>
#include <memory>

// Reports a request from the system to end the program (a session ending, a service manager or
// a user stopping it), on the main thread, so the program can save its data and quit in order.
class TerminationWatcher : public QObject {
    Q_OBJECT
public:
    // Called on a thread of the watcher's own the moment a request arrives, even while the main
    // thread is busy; it must not touch objects of the main thread.
    using ArrivalHook = std::function<void()>;

    using QObject::QObject;
    ~TerminationWatcher() override = default;

    // Only one watcher may exist at a time; null when the system offers no way to watch.
    static std::unique_ptr<TerminationWatcher> create(ArrivalHook onArrival = {});

signals:
    void terminationRequested();
};
