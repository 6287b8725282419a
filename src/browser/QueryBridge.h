#pragma once

#include "browser/QueryCallback.h"
#include "browser/QueryReplies.h"

#include <QHash>
#include <QObject>
#include <QVariantList>
#include <functional>

// The native end of one page's query channel, published to the page's scripts. Frames are told
// apart by a token each JavaScript context draws for itself, so an answer meant for a context that
// has gone never reaches its successor. Queries are taken only from documents the admission check
// accepts; any other query is refused and logged.
class QueryBridge : public QObject, public QueryReplies {
    Q_OBJECT
    // The page sends a query as one write of [frame, id, request, persistent, frame address]. A
    // property write is the one channel message that gets no response; a slot call would cost the
    // page a second message, the empty result, before the reply.
    Q_PROPERTY(QVariantList request READ request WRITE setRequest NOTIFY requestChanged)
public:
    using QueryHandler = std::function<void(const QString& request, const QueryCallbackPtr&)>;
    // Whether a query of the document at this address (as its frame reports it) may be taken.
    using Admission = std::function<bool(const QString& frameUrl)>;

    explicit QueryBridge(QueryHandler handler, QObject* parent = nullptr);
    ~QueryBridge() override;

    // Without an admission check every query is taken.
    void setAdmission(Admission admission) { m_admission = std::move(admission); }

    // Forgets every pending query: the page navigated, its renderer died, or it closes.
    void dropAll();
    int pendingCount() const;
    void sendEvent(const QString& name, const QVariantList& args);
    void deliverReply(const QString& frame, int id, bool ok, int code, const QString& text,
                      bool finishes) override;
    // Forgets one query that will never be answered.
    void forget(const QString& frame, int id) override;

    QVariantList request() const { return {}; }
    // Takes [frame, id, request, persistent, frame address], the request as text; anything else
    // is ignored.
    void setRequest(const QVariantList& query);
    // False when the query was refused.
    bool query(const QString& frame, int id, const QString& request, bool persistent,
               const QString& frameUrl = QString());

public slots:
    void cancel(const QString& frame, int id);
    void releaseFrame(const QString& frame);

signals:
    void requestChanged();  // never emitted: the property only carries writes
    void reply(const QString& frame, int id, bool ok, int code, const QString& text, bool done);
    void nativeEvent(const QString& name, const QVariantList& args);
    void queryRefused(const QString& frameUrl);

private:
    QueryHandler m_handler;
    Admission m_admission;
    const QueryBridgeHandlePtr m_handle;
    QHash<QString, QHash<int, QWeakPointer<QueryCallback>>> m_pending;
};
