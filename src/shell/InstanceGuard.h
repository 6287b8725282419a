#pragma once

#include "shell/InstanceProtocol.h"

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

// Keeps one instance of the client running per user. A start first asks for a running instance;
// when one answers, it is shown and this start is done; when none does, this process becomes the
// running instance and answers later starts.
class InstanceGuard : public QObject {
    Q_OBJECT
public:
    explicit InstanceGuard(QObject* parent = nullptr);
    ~InstanceGuard() override;

    static QString serverName();
    // The user's private runtime folder: the instance socket and lock of one user never meet
    // another user's, even where all users share one temporary folder.
    static QString folder();
    // Where the running instance listens: the server name in the instance folder, or a short
    // path derived from it when that would be too long for a local socket.
    static QString socketPath();

    // What this start asks of a running instance (an InstanceProtocol action); "show" unless set.
    void setStartAction(const QString& action) { m_startAction = action; }
    // Takes the instance lock and asks for a running instance; a signal tells the outcome.
    void start();
    // A start from now on must not hand over to this instance; it becomes the running one.
    void stopListening();
    // Lets the connection and the lock go.
    void release();

signals:
    // No instance answered: this process is the running instance now.
    void becameRunningInstance();
    // A later start asked the running instance to show itself.
    void showRequested();
    // A later start asked the running instance for a command-line action other than "show".
    void actionRequested(const QString& action);
    // This start is over: the running instance was shown, or none could be found or made.
    void finished();

private:
    struct Client {
        QLocalSocket* socket;
        QByteArray buffer;
        // From the client's "ACT:" piece, for its next show command.
        QString activationToken;
    };

    void connectToRunningInstance();
    // The running instance hung up: after its answer this start is done; before it, that
    // instance was on its way out and this start tries again.
    void connectionEnded();
    void releaseLock();
    void socketConnected();
    void socketError(QLocalSocket::LocalSocketError error);
    void socketReading();
    void newConnection();
    void readClients();
    void removeClients();
    static void bringToFrontByPid(quint64 pid);
    // Emits showRequested with the later start's activation token in the environment, if any.
    void showWithToken(const QString& activationToken);

    QLocalSocket m_socket;
    QString m_startAction = InstanceProtocol::kShowAction;
    QString m_replyBuffer;
    QLocalServer m_server;
    QList<Client> m_clients;
    bool m_connectedToRunning = false;
    bool m_answeredByRunning = false;
    int m_attempts = 0;
    // Held from the connection attempt until this process knows its role, so two simultaneous
    // starts cannot both become the running instance.
    std::unique_ptr<QLockFile> m_lock;
};
