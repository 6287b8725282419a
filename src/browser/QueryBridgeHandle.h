#pragma once

#include <QMutex>
#include <QThread>
#include <functional>
#include <memory>

class QueryBridge;

// A bridge as its callbacks see it from any thread: work handed to it runs on the bridge's thread
// while the bridge lives and is dropped once the bridge has begun to go. The thread is recorded
// when the bridge is made, so no callback ever reads the bridge object itself from afar.
class QueryBridgeHandle {
public:
    explicit QueryBridgeHandle(QueryBridge* bridge);

    // Runs work (callable with a QueryBridge&) at once when called on the bridge's thread,
    // otherwise queues it there.
    template <typename Work>
    void run(Work&& work) {
        if (QThread::currentThread() == m_thread) {
            // Only this thread destroys the bridge, so it cannot go while work runs.
            if (QueryBridge* bridge = target()) {
                work(*bridge);
            }
            return;
        }
        post(std::function<void(QueryBridge&)>(std::forward<Work>(work)));
    }
    // Called by the bridge before anything of it is torn down.
    void detach();

private:
    QueryBridge* target();
    void post(std::function<void(QueryBridge&)> work);

    QMutex m_lock;
    QueryBridge* m_bridge;
    QThread* const m_thread;
};

using QueryBridgeHandlePtr = std::shared_ptr<QueryBridgeHandle>;
