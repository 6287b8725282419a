/*
 * Decides at start-up whether this process hands over to a running instance or becomes that
 * instance itself. start takes a lock file in the runtime folder and connects to the instance
 * socket. A connection sends the optional activation token and the start action, then waits for a
 * "RES:" reply; a failed connection makes this process listen on the socket instead. The lock is
 * held from each attempt until the role is known, so a second start waiting on it connects only
 * after the first is listening. As the running instance it keeps one Client per connected later
 * start and turns their commands into signals.
 */
#include "shell/InstanceGuard.h"

#include "base/LogCategories.h"
#include "platform/LocalSocketPath.h"
#include "platform/WindowActivator.h"
#include "shell/InstanceProtocol.h"
#include "shell/MainWindowHost.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

namespace {
// How long tryLock waits for another start to settle its role before this one goes on without the
// lock.
constexpr int kLockWaitMs = 20000;
// Tries to find the running instance when the ones found hang up without answering.
constexpr int kMaxAttempts = 5;
constexpr int kRetryDelayMs = 200;
}  // namespace

InstanceGuard::InstanceGuard(QObject* parent) : QObject(parent) {
    connect(&m_socket, &QLocalSocket::connected, this, &InstanceGuard::socketConnected);
    connect(&m_socket, &QLocalSocket::disconnected, this, &InstanceGuard::connectionEnded);
    connect(&m_socket, &QLocalSocket::errorOccurred, this, &InstanceGuard::socketError);
    connect(&m_socket, &QLocalSocket::readyRead, this, &InstanceGuard::socketReading);
    connect(&m_server, &QLocalServer::newConnection, this, &InstanceGuard::newConnection);
}

InstanceGuard::~InstanceGuard() {
    release();
}

QString InstanceGuard::serverName() {
    return QStringLiteral("Global\\{71CBE35F-A129-4792-AEE6-92AB6864A918}");
}

QString InstanceGuard::folder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString InstanceGuard::socketPath() {
    return usableLocalSocketPath(folder() + QLatin1Char('/') + serverName());
}

void InstanceGuard::start() {
    connectToRunningInstance();
}

void InstanceGuard::stopListening() {
    m_server.close();
}

void InstanceGuard::release() {
    m_socket.close();
    releaseLock();
}

void InstanceGuard::connectToRunningInstance() {
    ++m_attempts;
    m_connectedToRunning = false;
    m_replyBuffer.clear();
    // A fresh lock for each attempt; a lock not taken within kLockWaitMs is only logged, and the
    // connection is tried all the same.
    m_lock = std::make_unique<QLockFile>(folder() + QStringLiteral("/zelk-instance.lock"));
    if (!m_lock->tryLock(kLockWaitMs)) {
        qCWarning(lcShell) << "instance lock not taken, error" << m_lock->error();
    }
    m_socket.connectToServer(socketPath(), QIODevice::ReadWrite);
}

void InstanceGuard::connectionEnded() {
    if (!m_connectedToRunning) {
        return;
    }
    m_connectedToRunning = false;
    // m_attempts counts every connectToRunningInstance call, so with kMaxAttempts at 5, the fifth
    // hang-up before an answer ends this start instead of trying a sixth time.
    if (m_answeredByRunning || m_attempts >= kMaxAttempts) {
        emit finished();
        return;
    }
    qCInfo(lcShell) << "the running instance hung up without answering; trying again";
    // Later, not from inside the socket's own signal.
    QTimer::singleShot(kRetryDelayMs, this, [this] {
        m_socket.abort();
        connectToRunningInstance();
    });
}

void InstanceGuard::releaseLock() {
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}

void InstanceGuard::socketConnected() {
    m_connectedToRunning = true;
    // Another instance is running, so the lock has done its work; holding it longer would only
    // hold up other starts.
    releaseLock();
    // On Wayland only a token from the launcher lets the running instance take the focus.
    m_socket.write(
        InstanceProtocol::activationTokenPiece(qEnvironmentVariable("XDG_ACTIVATION_TOKEN")) +
        InstanceProtocol::actionCommand(m_startAction));
}

void InstanceGuard::socketError(QLocalSocket::LocalSocketError error) {
    // An error on a live connection is a hang-up and is handled like disconnected; before a
    // connection, an error means no instance is running.
    if (m_connectedToRunning) {
        connectionEnded();
        return;
    }
    m_socket.abort();
    // Nobody answered: a socket file left here belongs to an instance that has died.
    if (error == QLocalSocket::ConnectionRefusedError ||
        error == QLocalSocket::ServerNotFoundError) {
        QLocalServer::removeServer(socketPath());
    }
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    const bool listening = m_server.listen(socketPath());
    // Released only once listening, so a start waiting in tryLock finds the server when it
    // connects.
    releaseLock();
    if (!listening) {
        qCWarning(lcShell) << "cannot listen for later instances:" << m_server.errorString();
        emit finished();
        return;
    }
    emit becameRunningInstance();
}

void InstanceGuard::socketReading() {
    // Data after a disconnect or abort is ignored; otherwise bytes build up in m_replyBuffer until
    // a whole RES: reply has come, possibly over several reads.
    if (m_socket.state() != QLocalSocket::ConnectedState) {
        return;
    }
    m_replyBuffer += QString::fromUtf8(m_socket.readAll());
    if (!InstanceProtocol::isCompleteReply(m_replyBuffer)) {
        return;
    }
    m_answeredByRunning = true;
    const quint64 pid = InstanceProtocol::replyPid(m_replyBuffer);
    // An action (the popup, the test tool) is all this start asked for; only a plain start
    // brings the main window forward.
    if (pid != 0 && m_startAction == InstanceProtocol::kShowAction) {
        bringToFrontByPid(pid);
    }
    emit finished();
}

void InstanceGuard::bringToFrontByPid(quint64 pid) {
    // Titles such as "zelk" or "zelk (2)", or the main window's title, 1 to 1023 characters long,
    // mark the window to activate.
    static const QRegularExpression title(QStringLiteral("^zelk(\\s*\\(\\d+\\))?$"));
    const std::unique_ptr<WindowActivator> activator = WindowActivator::create();
    activator->activateWindowOf(static_cast<qint64>(pid), [](const QString& text) {
        return text.size() >= 1 && text.size() <= 1023 &&
               (title.match(text).hasMatch() || text == kMainWindowTitle);
    });
}

void InstanceGuard::newConnection() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        m_clients.append({socket, QByteArray(), QString()});
        connect(socket, &QLocalSocket::readyRead, this, &InstanceGuard::readClients);
        connect(socket, &QLocalSocket::disconnected, this, &InstanceGuard::removeClients);
    }
}

void InstanceGuard::readClients() {
    const QByteArray pidReply = InstanceProtocol::reply(QCoreApplication::applicationPid());
    // Every client is read on each readyRead, whichever socket signalled; a client with an empty
    // buffer is skipped.
    for (Client& client : m_clients) {
        client.buffer.append(client.socket->readAll());
        if (client.buffer.isEmpty()) {
            continue;
        }
        // For example, "ACT:abc;CMD:show;" stores abc, then shows with it and clears it. Every
        // CMD: piece, known or not, gets the pid reply; ACT: and other pieces get none.
        const QStringList pieces = InstanceProtocol::takeCompletePieces(&client.buffer);
        for (const QString& piece : pieces) {
            if (const std::optional<QString> token = InstanceProtocol::activationToken(piece)) {
                client.activationToken = *token;
                continue;
            }
            const std::optional<QString> name = InstanceProtocol::commandName(piece);
            if (!name) {
                continue;
            }
            if (*name == InstanceProtocol::kShowAction) {
                showWithToken(client.activationToken);
                client.activationToken.clear();
            } else if (InstanceProtocol::isKnownAction(*name)) {
                emit actionRequested(*name);
            }
            client.socket->write(pidReply);
        }
    }
}

void InstanceGuard::showWithToken(const QString& activationToken) {
    // Qt's Wayland platform activates the window with the token it finds in the environment
    // while the window asks for the focus (and then clears it); X11 ignores it. It must not stay
    // behind for programs started later.
    if (!activationToken.isEmpty()) {
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    }
    emit showRequested();
    // Unset even when no token was passed, so a token in this process's own environment is cleared
    // as well.
    qunsetenv("XDG_ACTIVATION_TOKEN");
}

void InstanceGuard::removeClients() {
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        // Drops every client whose socket is no longer connected, not just the one that signalled.
        if (it->socket->state() != QLocalSocket::ConnectedState) {
            it = m_clients.erase(it);
        } else {
            ++it;
        }
    }
}
