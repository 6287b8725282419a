#pragma once

#include "RunningClient.h"

#include <sys/types.h>
#include <QJsonValue>
#include <QString>
#include <memory>

// The real client with the simulator and the load page (page/ here, copied as its view/),
// started from a private application directory and driven over the DevTools protocol.
class LoadClient {
public:
    LoadClient();

    // False with the reason in *error when the directory cannot be made or the page is not up.
    bool start(QString* error);
    // SIGKILL, then waits for the process to be gone.
    bool kill(QString* error);
    bool isRunning() const { return m_client->isRunning(); }

    pid_t pid() const { return m_pid; }
    qint64 residentKiB() const;

    // A file below the application directory (where the page's profile paths point).
    QString filePath(const QString& relative) const;
    bool writeFile(const QString& relative, const QByteArray& bytes, QString* error) const;

    // Runs the expression in the top document; an undefined value when it failed.
    QJsonValue evaluate(const QString& expression, int timeoutMs = 30000);
    bool waitFor(const QString& condition, int timeoutMs);
    QString lastError() { return m_client->page().lastError(); }
    ClientAppDir::DcsimResult dcsim(const QStringList& arguments, int timeoutMs = 60000) const;

private:
    std::unique_ptr<RunningClient> m_client;
    QString m_setupError;
    pid_t m_pid = 0;
};
