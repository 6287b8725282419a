/*
 * Runs the loopback server. Each accepted socket gets a buffer in m_pending, and readyRead appends
 * to it until the full head and the Content-Length body are there. The request is then parsed,
 * recorded and answered with the configured status and body, and the server closes the connection.
 * The socket leaves m_pending once its request is recorded, so later bytes on that connection are
 * ignored: at most one request is recorded per connection. With m_hold set, the request is
 * recorded but gets no answer, and the socket stays open until the client goes away.
 */
#include "LoopbackHttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
}

bool LoopbackHttpServer::listen() {
    // Port 0 lets the system choose a free port; url() reads it back.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QByteArray LoopbackHttpServer::url(const QByteArray& pathAndQuery) const {
    return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()) + pathAndQuery;
}

void LoopbackHttpServer::setAnswer(int status, const QByteArray& reason, const QByteArray& body) {
    m_status = status;
    m_reason = reason;
    m_body = body;
}

void LoopbackHttpServer::onNewConnection() {
    // Loops because one newConnection signal can stand for several pending connections.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Parenting to the server deletes any sockets still open along with it.
        socket->setParent(this);
        m_pending.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            socket->deleteLater();
            emit connectionClosed();
        });
    }
}

void LoopbackHttpServer::onReadyRead(QTcpSocket* socket) {
    if (!m_pending.contains(socket))
        return;
    QByteArray& buffer = m_pending[socket];
    buffer += socket->readAll();

    const int headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    RecordedRequest request;
    // Splitting on \n and trimming each line also removes the \r of each CR LF.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    request.requestLine = lines.first().trimmed();
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        // colon > 0 skips lines that have no name before a colon.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    // A missing or unparsable Content-Length counts as 0, meaning no body.
    const int bodyLength = request.headers.value("content-length", "0").toInt();
    const int bodyStart = headEnd + 4;
    if (buffer.size() < bodyStart + bodyLength)
        return;
    request.body = buffer.mid(bodyStart, bodyLength);
    request.raw = buffer.left(bodyStart + bodyLength);
    m_pending.remove(socket);
    m_requests.append(request);
    emit requestRecorded();

    // A held request is recorded but its socket gets no answer and is not closed.
    if (m_hold)
        return;
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(m_status) + ' ' + m_reason + "\r\n";
    answer += "Content-Type: text/plain\r\n";
    answer += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
    answer += "Connection: close\r\n\r\n";
    // A HEAD answer still states the body's Content-Length but leaves out the bytes.
    if (!request.requestLine.startsWith("HEAD "))
        answer += m_body;
    socket->write(answer);
    socket->disconnectFromHost();
}
