/*
 * Wraps a RunningClient built over a private ClientAppDir and tracks its process id. The
 * constructor keeps any setup error for start to report. start and kill set m_pid through
 * ClientProcess, and the remaining methods forward to the page connection or the directory. m_pid
 * is 0 until a start succeeds and again after a kill.
 */
#include "LoadClient.h"

#include "ClientProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

LoadClient::LoadClient() {
    ClientAppDir::Options options;
    options.pageDirectory = QStringLiteral(LOAD_PAGE_DIR);
    options.simConfigFile = QStringLiteral(DC_SIM_SHIPPED_CONFIG);
    auto dir = std::make_unique<ClientAppDir>(QStringLiteral(ZELK_EXECUTABLE),
                                              QStringLiteral(DC_LIBRARY_PATH),
                                              QStringLiteral(DCSIM_PATH), options);
    // The client is built even over an invalid directory, so m_client is never null and the error
    // comes out of start.
    if (!dir->isValid()) {
        m_setupError = dir->errorString();
    }
    m_client = std::make_unique<RunningClient>(std::move(dir));
}

bool LoadClient::start(QString* error) {
    if (!m_setupError.isEmpty()) {
        *error = m_setupError;
        return false;
    }
    // Cleared first so a failed start leaves no stale id behind.
    m_pid = 0;
    // A page connection left from a killed process goes first.
    m_client->page().disconnectFromPage();
    if (!m_client->start(error)) {
        return false;
    }
    // The program file lies inside this private directory, so the search matches this client only.
    m_pid = ClientProcess::find(m_client->dir().executable());
    if (m_pid == 0) {
        *error = QStringLiteral("the client's process is not in /proc");
        return false;
    }
    return true;
}

bool LoadClient::kill(QString* error) {
    // killHard refuses pid 0, so kill fails before a successful start.
    if (!ClientProcess::killHard(m_pid)) {
        *error = QStringLiteral("cannot kill process %1").arg(m_pid);
        return false;
    }
    m_client->waitForExit(30000);
    // The page connection is dropped whatever waitForExit gave, before the process is checked.
    m_client->page().disconnectFromPage();
    if (m_client->isRunning()) {
        *error = QStringLiteral("process %1 outlived SIGKILL").arg(m_pid);
        return false;
    }
    m_pid = 0;
    return true;
}

qint64 LoadClient::residentKiB() const {
    return ClientProcess::residentKiB(m_pid);
}

QString LoadClient::filePath(const QString& relative) const {
    return QDir(m_client->dir().path()).filePath(relative);
}

bool LoadClient::writeFile(const QString& relative, const QByteArray& bytes, QString* error) const {
    const QString path = filePath(relative);
    QSaveFile file(path);
    // Parent directories are made first; QSaveFile replaces the file only on commit, so a short
    // write or a failed commit leaves the old file in place.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QJsonValue LoadClient::evaluate(const QString& expression, int timeoutMs) {
    return m_client->page().evaluate(expression, timeoutMs);
}

bool LoadClient::waitFor(const QString& condition, int timeoutMs) {
    return m_client->page().waitFor(condition, timeoutMs);
}

ClientAppDir::DcsimResult LoadClient::dcsim(const QStringList& arguments, int timeoutMs) const {
    return m_client->dir().runDcsim(arguments, timeoutMs);
}
