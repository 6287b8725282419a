#pragma once

#include "browser/QueryReplies.h"

#include <QMutex>
#include <QObject>
#include <QThread>
#include <functional>
#include <memory>

// A bridge as its callbacks see it from any thread: work handed to it runs on the bridge's thread
// while the bridge lives and is dropped once the bridge has begun to go. The thread is recorded
// when the bridge is made, so no callback ever reads the bridge object itself from afar.
class QueryBridgeHandle {
public:
    // bridge is the object whose thread the work runs on, and replies that object's answers.
    QueryBridgeHandle(QObject* bridge, QueryReplies* replies);

    // Runs work (callable with a QueryReplies&) at once when called on the bridge's thread,
    // otherwise queues it there.
    template <typename Work>
    void run(Work&& work) {
        if (QThread::currentThread() == m_thread) {
            // Only this thread destroys the bridge, so it cannot go while work runs.
            if (QueryReplies* replies = target()) {
                work(*replies);
            }
            return;
        }
        post(std::function<void(QueryReplies&)>(std::forward<Work>(work)));
    }
    // Called by the bridge before anything of it is torn down.
    void detach();

private:
    QueryReplies* target();
    void post(std::function<void(QueryReplies&)> work);

    QMutex m_lock;
    QObject* m_bridge;
    QueryReplies* m_replies;
    QThread* const m_thread;
};

using QueryBridgeHandlePtr = std::shared_ptr<QueryBridgeHandle>;
