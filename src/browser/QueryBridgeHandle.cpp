#include "browser/QueryBridgeHandle.h"

#include "browser/QueryBridge.h"

#include <QMutexLocker>

QueryBridgeHandle::QueryBridgeHandle(QueryBridge* bridge)
    : m_bridge(bridge), m_thread(bridge->thread()) {}

QueryBridge* QueryBridgeHandle::target() {
    QMutexLocker lock(&m_lock);
    return m_bridge;
}

void QueryBridgeHandle::post(std::function<void(QueryBridge&)> work) {
    // Held while posting: the bridge's destructor detaches first and so waits for the post,
    // after which Qt discards events of the deleted object.
    QMutexLocker lock(&m_lock);
    if (!m_bridge) {
        return;
    }
    QueryBridge* bridge = m_bridge;
    QMetaObject::invokeMethod(
        bridge, [bridge, work = std::move(work)] { work(*bridge); }, Qt::QueuedConnection);
}

void QueryBridgeHandle::detach() {
    QMutexLocker lock(&m_lock);
    m_bridge = nullptr;
}
