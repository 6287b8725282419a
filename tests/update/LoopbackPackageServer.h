#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// A one-file HTTP server on 127.0.0.1 for download tests. It runs in the event loop of the thread
// that owns it and answers every GET with the configured body according to its mode.
class LoopbackPackageServer : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        HonourRange,  // 206 from the requested start, 416 when that start is past the end
        IgnoreRange,  // always 200 with the whole body
        NotFound,     // 404
        CutTransfer,  // honours the range but closes the connection after cutAfter body bytes
        NoLength,     // honours the range, sends no Content-Length and ends by closing
        Stall,        // honours the range but stops after cutAfter body bytes, connection open
    };
    Q_ENUM(Mode)

    bool listen();
    QString url(const QString& path) const;

    void setBody(const QByteArray& body) { body_ = body; }
    void setMode(Mode mode) { mode_ = mode; }
    void setCutAfter(qint64 bytes) { cutAfter_ = bytes; }

    // The value of each request's "Range" header, in arrival order (empty when absent).
    QList<QByteArray> rangeHeaders() const { return rangeHeaders_; }

private:
    void acceptConnections();
    void readRequest(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& range);
    static qint64 rangeStart(const QByteArray& range);

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> pending_;
    QByteArray body_;
    Mode mode_ = Mode::HonourRange;
    qint64 cutAfter_ = 0;
    QList<QByteArray> rangeHeaders_;
};
