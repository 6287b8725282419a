/*
 * Sends one query's answers and its release to the bridge through the shared handle, always on the
 * bridge's thread. The atomic active flag lets exactly one finishing answer or release win the
 * race; a persistent query's successes leave the flag set.
 */
#include "browser/QueryCallback.h"

#include "browser/QueryReplies.h"

QueryCallback::QueryCallback(QueryBridgeHandlePtr bridge, const QString& frame, int id,
                             bool persistent)
    : m_bridge(std::move(bridge)), m_frame(frame), m_id(id), m_persistent(persistent) {}

QueryCallback::~QueryCallback() {
    release();
}

void QueryCallback::Success(const QString& response) {
    answer(true, 0, response);
}

void QueryCallback::Failure(int errorCode, const QString& errorMessage) {
    answer(false, errorCode, errorMessage);
}

void QueryCallback::release() {
    // The exchange makes release act at most once. It does nothing after a finishing answer, or
    // after detach when the bridge has already removed the entry.
    if (!m_active.exchange(false) || !m_bridge) {
        return;
    }
    const QString frame = m_frame;
    const int id = m_id;
    m_bridge->run([frame, id](QueryReplies& bridge) { bridge.forget(frame, id); });
}

void QueryCallback::answer(bool ok, int code, const QString& text) {
    // For example, Success on a persistent query gives finishes false and may repeat. Its Failure,
    // or any answer to a plain query, gives true and ends the query.
    const bool finishes = !ok || !m_persistent;
    if (finishes) {
        bool expected = true;
        if (!m_active.compare_exchange_strong(expected, false)) {
            return;
        }
    } else if (!m_active) {
        return;
    }
    if (!m_bridge) {
        return;
    }
    const QString frame = m_frame;
    const int id = m_id;
    m_bridge->run([frame, id, ok, code, text, finishes](QueryReplies& bridge) {
        bridge.deliverReply(frame, id, ok, code, text, finishes);
    });
}
