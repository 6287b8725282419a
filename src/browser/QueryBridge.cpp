/*
 * Checks each page query against the admission check and files it by frame token and id as a weak
 * reference to its callback. It then hands the query to the handler. Callbacks answer through the
 * shared handle, which runs deliverReply or forget on this thread. Cancel, releaseFrame and
 * dropAll remove entries and detach any live callback, so its later answers do nothing.
 */
#include "browser/QueryBridge.h"

#include "base/LogCategories.h"

QueryBridge::QueryBridge(QueryHandler handler, QObject* parent)
    : QObject(parent),
      m_handler(std::move(handler)),
      m_handle(std::make_shared<QueryBridgeHandle>(this, this)) {}

QueryBridge::~QueryBridge() {
    // The handle is detached first, so callbacks on other threads can no longer queue work for
    // this object; only then are pending callbacks deactivated.
    m_handle->detach();
    dropAll();
}

bool QueryBridge::query(const QString& frame, int id, const QString& request, bool persistent,
                        const QString& frameUrl) {
    if (m_admission && !m_admission(frameUrl)) {
        qCWarning(lcBrowser) << "refused a query from" << frameUrl;
        emit queryRefused(frameUrl);
        return false;
    }
    // The table keeps only a weak reference, so the handler's copies decide how long the callback
    // lives. A second query with the same frame and id replaces the earlier entry.
    auto callback = QueryCallbackPtr::create(m_handle, frame, id, persistent);
    m_pending[frame].insert(id, callback);
    if (m_handler) {
        m_handler(request, callback);
    }
    // A handler that kept no reference has decided not to answer: the callback released itself.
    return true;
}

void QueryBridge::setRequest(const QVariantList& query) {
    if (query.size() < 4 || query.size() > 5 || query.at(0).typeId() != QMetaType::QString) {
        return;
    }
    if (query.at(2).typeId() != QMetaType::QString) {
        return;
    }
    const QString frameUrl = query.size() == 5 ? query.at(4).toString() : QString();
    this->query(query.at(0).toString(), query.at(1).toInt(), query.at(2).toString(),
                query.at(3).toBool(), frameUrl);
}

void QueryBridge::cancel(const QString& frame, int id) {
    auto frameIt = m_pending.find(frame);
    if (frameIt == m_pending.end()) {
        return;
    }
    // The take removes the entry even when its callback is already gone. Detaching a live one
    // makes its later answers return before they reach the bridge.
    if (QueryCallbackPtr callback = frameIt->take(id).toStrongRef()) {
        callback->detach();
    }
    if (frameIt->isEmpty()) {
        m_pending.erase(frameIt);
    }
}

void QueryBridge::forget(const QString& frame, int id) {
    auto frameIt = m_pending.find(frame);
    if (frameIt == m_pending.end()) {
        return;
    }
    frameIt->remove(id);
    if (frameIt->isEmpty()) {
        m_pending.erase(frameIt);
    }
}

void QueryBridge::releaseFrame(const QString& frame) {
    // The frame's whole table is removed before its callbacks are detached.
    const QHash<int, QWeakPointer<QueryCallback>> queries = m_pending.take(frame);
    for (const QWeakPointer<QueryCallback>& weak : queries) {
        if (QueryCallbackPtr callback = weak.toStrongRef()) {
            callback->detach();
        }
    }
}

void QueryBridge::dropAll() {
    // The keys are copied because releaseFrame removes entries from m_pending during the loop.
    const auto frames = m_pending.keys();
    for (const QString& frame : frames) {
        releaseFrame(frame);
    }
}

int QueryBridge::pendingCount() const {
    int count = 0;
    for (const auto& queries : m_pending) {
        count += queries.size();
    }
    return count;
}

void QueryBridge::sendEvent(const QString& name, const QVariantList& args) {
    emit nativeEvent(name, args);
}

void QueryBridge::deliverReply(const QString& frame, int id, bool ok, int code, const QString& text,
                               bool finishes) {
    auto frameIt = m_pending.find(frame);
    if (frameIt == m_pending.end() || !frameIt->contains(id)) {
        return;  // cancelled or dropped meanwhile
    }
    // A persistent query's successes keep its entry. A failure, or any answer to a plain query,
    // removes the entry, and removes the frame with its last query.
    if (finishes) {
        frameIt->remove(id);
        if (frameIt->isEmpty()) {
            m_pending.erase(frameIt);
        }
    }
    emit reply(frame, id, ok, code, text, finishes);
}
