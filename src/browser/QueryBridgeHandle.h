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

    // Runs work at once when called on the bridge's thread, otherwise queues it there.
    void run(const std::function<void(QueryBridge&)>& work);
    // Called by the bridge before anything of it is torn down.
    void detach();

private:
    QueryBridge* target();

    QMutex m_lock;
    QueryBridge* m_bridge;
    QThread* const m_thread;
};

using QueryBridgeHandlePtr = std::shared_ptr<QueryBridgeHandle>;
