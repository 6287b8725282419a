#include "browser/QueryBridgeHandle.h"

#include "browser/QueryBridge.h"

#include <QMutexLocker>

QueryBridgeHandle::QueryBridgeHandle(QueryBridge* bridge)
    : m_bridge(bridge), m_thread(bridge->thread()) {}

QueryBridge* QueryBridgeHandle::target() {
    QMutexLocker lock(&m_lock);
    return m_bridge;
}

void QueryBridgeHandle::run(const std::function<void(QueryBridge&)>& work) {
    if (QThread::currentThread() == m_thread) {
        // Only this thread destroys the bridge, so it cannot go while work runs.
        if (QueryBridge* bridge = target()) {
            work(*bridge);
        }
        return;
    }
    // Held while posting: the bridge's destructor detaches first and so waits for the post,
    // after which Qt discards events of the deleted object.
    QMutexLocker lock(&m_lock);
    if (!m_bridge) {
        return;
    }
    QueryBridge* bridge = m_bridge;
    QMetaObject::invokeMethod(
        bridge, [bridge, work] { work(*bridge); }, Qt::QueuedConnection);
}

void QueryBridgeHandle::detach() {
    QMutexLocker lock(&m_lock);
    m_bridge = nullptr;
}
