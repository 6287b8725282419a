#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// One request as it arrived on the wire.
struct RecordedRequest {
    QByteArray raw;                        // every byte received, head and body
    QByteArray requestLine;                // e.g. "GET /p?a=1 HTTP/1.1"
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
};

// An HTTP/1.1 server on 127.0.0.1 for tests: records each request and answers it with the status
// and body it was told, then closes the connection.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    explicit LoopbackHttpServer(QObject* parent = nullptr);

    // Listens on a free port of 127.0.0.1; false when that fails.
    bool listen();
    QByteArray url(const QByteArray& pathAndQuery) const;

    void setAnswer(int status, const QByteArray& reason, const QByteArray& body);
    // Keeps every connection open without an answer (a request still in flight).
    void setHoldAnswers(bool hold) { m_hold = hold; }

    const QList<RecordedRequest>& requests() const { return m_requests; }

signals:
    void requestRecorded();
    void connectionClosed();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);

    QTcpServer m_server;
    QMap<QTcpSocket*, QByteArray> m_pending;
    QList<RecordedRequest> m_requests;
    int m_status = 200;
    QByteArray m_reason = "OK";
    QByteArray m_body;
    bool m_hold = false;
};
