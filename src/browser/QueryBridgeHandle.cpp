#include "browser/QueryBridgeHandle.h"

#include <QMutexLocker>

QueryBridgeHandle::QueryBridgeHandle(QObject* bridge, QueryReplies* replies)
    : m_bridge(bridge), m_replies(replies), m_thread(bridge->thread()) {}

QueryReplies* QueryBridgeHandle::target() {
    QMutexLocker lock(&m_lock);
    return m_bridge ? m_replies : nullptr;
}

void QueryBridgeHandle::post(std::function<void(QueryReplies&)> work) {
    // Held while posting: the bridge's destructor detaches first and so waits for the post,
    // after which Qt discards events of the deleted object.
    QMutexLocker lock(&m_lock);
    if (!m_bridge) {
        return;
    }
    QueryReplies* replies = m_replies;
    QMetaObject::invokeMethod(
        m_bridge, [replies, work = std::move(work)] { work(*replies); }, Qt::QueuedConnection);
}

void QueryBridgeHandle::detach() {
    QMutexLocker lock(&m_lock);
    m_bridge = nullptr;
}
