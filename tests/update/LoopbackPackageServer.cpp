/*
 * Serves one in-memory body over HTTP to loopback clients. listen binds a port and connects
 * acceptConnections, which hooks each new socket's readyRead to readRequest and its disconnect to
 * cleanup. readRequest gathers bytes per socket in pending_ until the headers end, records the
 * Range value in rangeHeaders_, then calls answer. answer builds the status, headers and body from
 * mode_, body_ and cutAfter_, and closes the connection unless the mode is Stall.
 */
#include "LoopbackPackageServer.h"

#include <QHostAddress>
#include <QTcpSocket>

bool LoopbackPackageServer::listen() {
    connect(&server_, &QTcpServer::newConnection, this, &LoopbackPackageServer::acceptConnections);
    // Port 0 lets the system pick a free port, which url reads back, so listen must succeed before
    // url is useful.
    return server_.listen(QHostAddress::LocalHost, 0);
}

QString LoopbackPackageServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
}

void LoopbackPackageServer::acceptConnections() {
    // One newConnection signal may stand for several waiting sockets, so the loop takes them all.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Dropping the buffer first keeps pending_ free of a socket that deleteLater frees
            // once control is back in the event loop.
            pending_.remove(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackPackageServer::readRequest(QTcpSocket* socket) {
    // operator[] makes an empty buffer on the first data; headers may arrive over several
    // readyRead signals, so nothing is answered before the blank line.
    QByteArray& request = pending_[socket];
    request += socket->readAll();
    const qsizetype headerEnd = request.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return;
    }
    QByteArray range;
    // Lines keep their '\r', which trimmed removes; the header name matches in any case, and with
    // several Range lines the last one wins.
    const QList<QByteArray> lines = request.left(headerEnd).split('\n');
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "range") {
            range = line.mid(colon + 1).trimmed();
        }
    }
    // Bytes after the headers are dropped, so a later request on this socket starts from an empty
    // buffer.
    request.clear();
    rangeHeaders_.append(range);
    answer(socket, range);
}

// Only the open form "bytes=N-" is read: "bytes=1024-" gives mid(6, 11 - 7) = "1024". Any other
// form, "bytes=0-99" among them, gives 0.
qint64 LoopbackPackageServer::rangeStart(const QByteArray& range) {
    if (!range.startsWith("bytes=") || !range.endsWith('-')) {
        return 0;
    }
    return range.mid(6, range.size() - 7).toLongLong();
}

void LoopbackPackageServer::answer(QTcpSocket* socket, const QByteArray& range) {
    const QByteArray size = QByteArray::number(body_.size());
    QByteArray status = "200 OK";
    QByteArray headers;
    QByteArray content = body_;
    qint64 sent = body_.size();

    if (mode_ == Mode::NotFound) {
        status = "404 Not Found";
        content = "no such package";
        sent = content.size();
    } else if (mode_ != Mode::IgnoreRange && !range.isEmpty()) {
        const qint64 start = rangeStart(range);
        if (start >= body_.size()) {
            status = "416 Range Not Satisfiable";
            headers = "Content-Range: bytes */" + size + "\r\n";
            content = "range not satisfiable";
        } else {
            status = "206 Partial Content";
            headers = "Content-Range: bytes " + QByteArray::number(start) + '-' +
                      QByteArray::number(body_.size() - 1) + '/' + size + "\r\n";
            content = body_.mid(start);
        }
        sent = content.size();
        if (mode_ == Mode::CutTransfer || mode_ == Mode::Stall) {
            // E.g. 60 bytes of content with cutAfter_ 25 sends 25 bytes, while Content-Length
            // still announces 60.
            sent = qMin(sent, cutAfter_);
        }
    }

    // Without a length the client can only find the end of the body by the connection closing.
    if (mode_ != Mode::NoLength) {
        headers += "Content-Length: " + QByteArray::number(content.size()) + "\r\n";
    }
    socket->write("HTTP/1.1 " + status + "\r\n" + headers +
                  "Content-Type: application/octet-stream\r\nConnection: close\r\n\r\n");
    socket->write(content.left(sent));
    // In Stall the socket stays open with bytes still owed, and is freed only when the client
    // disconnects.
    if (mode_ != Mode::Stall) {
        socket->disconnectFromHost();
    }
}
