#include "shell/cefApplication.h"

#include "browser/WebLog.h"
#include "platform/LocalSocketPath.h"
#include "platform/WindowActivator.h"
#include "profiles/ClientConfiguration.h"
#include "profiles/ProfileCache.h"
#include "shell/AppGlobals.h"
#include "shell/InstanceProtocol.h"
#include "shell/NetworkIdentity.h"
#include "shell/ShellLog.h"
#include "update/check/UpdateCheck.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

namespace {
constexpr int kInstanceLockWaitMs = 20000;
// Tries to find the running instance when the ones found hang up without answering.
constexpr int kMaxInstanceAttempts = 5;
constexpr int kInstanceRetryDelayMs = 200;
const QString kLogTag = QStringLiteral("cefapplication");
}  // namespace

cefApplication::cefApplication(int& argc, char** argv)
    : QApplication(argc, argv),
      m_dataPaths(AppDataPaths::forApplicationDir(QCoreApplication::applicationDirPath())) {
    seedUserData();
    loadClientConfiguration();
    for (int i = 0; i < argc; ++i) {
        if (qstrcmp(argv[i], "-autostart") == 0) {
            m_startHidden = true;
        }
    }
}

cefApplication::~cefApplication() {
    releaseOwnedObjects();
}

void cefApplication::releaseOwnedObjects() {
    m_instanceSocket.close();
    m_mainWindow.reset();
    releaseInstanceLock();
}

QString cefApplication::instanceServerName() {
    return QStringLiteral("Global\\{71CBE35F-A129-4792-AEE6-92AB6864A918}");
}

QString cefApplication::instanceFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString cefApplication::instanceSocketPath() {
    return usableLocalSocketPath(instanceFolder() + QLatin1Char('/') + instanceServerName());
}

QString cefApplication::confPath() const {
    return m_dataPaths.readablePath(QStringLiteral("Resources/profiles/conf.xml"));
}

QStringList cefApplication::userDataDefaults() {
    return {QStringLiteral("Resources/profiles/conf.xml"),
            QStringLiteral("Resources/profiles/configuration.xml"),
            QStringLiteral("view/xml/configuration.xml")};
}

void cefApplication::seedUserData() {
    if (!m_dataPaths.keepsUserDataApart()) {
        return;
    }
    qCInfo(lcShell) << "user data in" << m_dataPaths.dataDir();
    const AppDataPaths::CopyResult seeded = m_dataPaths.seedUserData(userDataDefaults());
    if (!seeded.ok) {
        // The installed files are still read; only saving the settings will fail.
        qCWarning(lcShell) << "cannot prepare the user's data folder:" << seeded.error;
    }
}

void cefApplication::loadClientConfiguration() {
    const ClientConfiguration config = ::loadClientConfiguration(
        confPath(), NetworkIdentity::macAddress(), NetworkIdentity::ipAddress());
    if (!config.loaded) {
        qCWarning(lcShell) << "running without client settings:" << config.error;
        return;
    }
    m_clientValues = config.values;
    m_confText = config.text;
}

bool cefApplication::setClientValue(const QString& key, const QString& value) {
    auto it = m_clientValues.find(key);
    if (it == m_clientValues.end()) {
        return false;
    }
    it.value() = value;
    return true;
}

bool cefApplication::saveConfText() {
    // Written where the user's data lives even when it was read from the installed file.
    const FlushResult result = writeTextFileAtomically(
        m_dataPaths.writablePath(QStringLiteral("Resources/profiles/conf.xml")), m_confText);
    if (!result.ok) {
        qCWarning(lcShell) << result.error;
        ZELK_WEB_LOG(kLogTag, result.error);
    }
    return result.ok;
}

void cefApplication::refreshDevices(const DeviceList& devices) {
    m_deviceSnapshot.clear();
    const QVector<DeviceSnapshotEntry> entries = decodeDeviceList(devices);
    for (const DeviceSnapshotEntry& entry : entries) {
        m_deviceSnapshot.insert(entry.deviceId, entry);
    }
}

void cefApplication::requestUpdateCheck(bool manual) {
    QString deviceId;
    QString firmwareVersion;
    if (!m_deviceSnapshot.isEmpty()) {
        const DeviceSnapshotEntry& first = m_deviceSnapshot.first();
        deviceId = first.deviceId;
        firmwareVersion = first.version;
    }
    // One check at a time: the previous one goes with its dialog.
    delete m_updateCheck.data();
    auto* check = new UpdateCheck(m_presenterFactory ? m_presenterFactory() : nullptr, this);
    m_updateCheck = check;
    connect(check, &UpdateCheck::closeApp, this, &cefApplication::on_closeApp);
    check->setLogSink([](const char* source, int line, const QString& text) {
        if (WebLog::admits(WebLog::Info)) {
            WebLog::write(WebLog::Info, QString::fromLatin1(source), line, text);
        }
    });
    check->doCheckUpdate(deviceId, firmwareVersion, clientValue(QStringLiteral("version")), manual);
}

bool cefApplication::hotKeyRegistered(const QString& key) const {
    return m_mainWindow && m_mainWindow->hotKeyRegistered(key);
}

bool cefApplication::setHotKey(const QString& key, const QString& sequence) {
    return m_mainWindow && m_mainWindow->setHotKey(key, sequence);
}

bool cefApplication::suspendHotKeys(bool suspended) {
    if (!m_mainWindow) {
        return false;
    }
    m_mainWindow->suspendHotKeys(suspended);
    return true;
}

void cefApplication::hideWindow() {
    if (m_mainWindow) {
        m_mainWindow->hideToTray();
    }
}

bool cefApplication::restartProcessMonitor() {
    if (!m_mainWindow) {
        return false;
    }
    m_mainWindow->restartProcessMonitor();
    return true;
}

void cefApplication::goBack() {
    if (m_mainWindow) {
        m_mainWindow->goBack();
    }
}

void cefApplication::goForward() {
    if (m_mainWindow) {
        m_mainWindow->goForward();
    }
}

void cefApplication::loadPage(const QString& path) {
    if (m_mainWindow) {
        m_mainWindow->loadPage(path);
    }
}

std::optional<QString> cefApplication::chooseFile(FileChoice choice) {
    return m_mainWindow ? m_mainWindow->chooseFile(choice) : std::nullopt;
}

void cefApplication::openUrl(const QUrl& url) {
    // What the desktop does with the address is its own affair; the page is not told.
    if (!QDesktopServices::openUrl(url)) {
        qCWarning(lcShell) << "the desktop did not open" << url;
    }
}

QString cefApplication::executablePath() const {
    return QCoreApplication::applicationFilePath();
}

void cefApplication::initInstance() {
    QFile styleSheet(QStringLiteral(":/qss/zelk"));
    if (styleSheet.open(QIODevice::ReadOnly)) {
        setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
    } else {
        qCWarning(lcShell) << "style sheet missing:" << styleSheet.errorString();
    }

    connect(&m_instanceSocket, &QLocalSocket::connected, this, &cefApplication::socketConnected);
    connect(&m_instanceSocket, &QLocalSocket::disconnected, this,
            &cefApplication::socketDisconnected);
    connect(&m_instanceSocket, &QLocalSocket::errorOccurred, this, &cefApplication::socketError);
    connect(&m_instanceSocket, &QLocalSocket::readyRead, this, &cefApplication::socketReading);
    connect(&m_instanceServer, &QLocalServer::newConnection, this,
            &cefApplication::newInstanceConnected);

    connectToRunningInstance();
}

void cefApplication::connectToRunningInstance() {
    ++m_instanceAttempts;
    m_connectedToRunning = false;
    m_replyBuffer.clear();
    m_instanceLock =
        std::make_unique<QLockFile>(instanceFolder() + QStringLiteral("/zelk-instance.lock"));
    if (!m_instanceLock->tryLock(kInstanceLockWaitMs)) {
        qCWarning(lcShell) << "instance lock not taken, error" << m_instanceLock->error();
    }
    m_instanceSocket.connectToServer(instanceSocketPath(), QIODevice::ReadWrite);
}

void cefApplication::instanceConnectionEnded() {
    if (!m_connectedToRunning) {
        return;
    }
    m_connectedToRunning = false;
    if (m_answeredByRunning || m_instanceAttempts >= kMaxInstanceAttempts) {
        requestQuit();
        return;
    }
    qCInfo(lcShell) << "the running instance hung up without answering; trying again";
    // Later, not from inside the socket's own signal.
    QTimer::singleShot(kInstanceRetryDelayMs, this, [this] {
        m_instanceSocket.abort();
        connectToRunningInstance();
    });
}

void cefApplication::releaseInstanceLock() {
    if (m_instanceLock) {
        m_instanceLock->unlock();
        m_instanceLock.reset();
    }
}

void cefApplication::socketConnected() {
    m_connectedToRunning = true;
    releaseInstanceLock();
    m_instanceSocket.write(InstanceProtocol::showCommand());
}

void cefApplication::socketError(QLocalSocket::LocalSocketError error) {
    if (m_connectedToRunning) {
        instanceConnectionEnded();
        return;
    }
    m_instanceSocket.abort();
    // Nobody answered: a socket file left here belongs to an instance that has died.
    if (error == QLocalSocket::ConnectionRefusedError ||
        error == QLocalSocket::ServerNotFoundError) {
        QLocalServer::removeServer(instanceSocketPath());
    }
    m_instanceServer.setSocketOptions(QLocalServer::UserAccessOption);
    const bool listening = m_instanceServer.listen(instanceSocketPath());
    releaseInstanceLock();
    if (!listening) {
        qCWarning(lcShell) << "cannot listen for later instances:"
                           << m_instanceServer.errorString();
        requestQuit();
        return;
    }
    createMainWindow();
}

void cefApplication::socketDisconnected() {
    instanceConnectionEnded();
}

void cefApplication::socketReading() {
    if (m_instanceSocket.state() != QLocalSocket::ConnectedState) {
        return;
    }
    m_replyBuffer += QString::fromUtf8(m_instanceSocket.readAll());
    if (!InstanceProtocol::isCompleteReply(m_replyBuffer)) {
        return;
    }
    m_answeredByRunning = true;
    const quint64 pid = InstanceProtocol::replyPid(m_replyBuffer);
    if (pid != 0) {
        bringToFrontByPid(pid);
    }
    requestQuit();
}

void cefApplication::bringToFrontByPid(quint64 pid) {
    static const QRegularExpression title(QStringLiteral("^zelk(\\s*\\(\\d+\\))?$"));
    const std::unique_ptr<WindowActivator> activator = WindowActivator::create();
    activator->activateWindowOf(static_cast<qint64>(pid), [](const QString& text) {
        return text.size() >= 1 && text.size() <= 1023 &&
               (title.match(text).hasMatch() || text == kMainWindowTitle);
    });
}

void cefApplication::newInstanceConnected() {
    while (QLocalSocket* socket = m_instanceServer.nextPendingConnection()) {
        m_clients.append({socket, QByteArray()});
        connect(socket, &QLocalSocket::readyRead, this, &cefApplication::readClients);
        connect(socket, &QLocalSocket::disconnected, this, &cefApplication::removeClients);
    }
}

void cefApplication::readClients() {
    const QByteArray pidReply = InstanceProtocol::reply(QCoreApplication::applicationPid());
    for (InstanceClient& client : m_clients) {
        client.buffer.append(client.socket->readAll());
        if (client.buffer.isEmpty()) {
            continue;
        }
        const QStringList pieces = InstanceProtocol::takeCompletePieces(&client.buffer);
        for (const QString& piece : pieces) {
            const std::optional<QString> name = InstanceProtocol::commandName(piece);
            if (!name) {
                continue;
            }
            if (*name == QLatin1String("show") && m_mainWindow) {
                m_mainWindow->bringToFront();
            }
            client.socket->write(pidReply);
        }
    }
}

void cefApplication::removeClients() {
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        if (it->socket->state() != QLocalSocket::ConnectedState) {
            it = m_clients.erase(it);
        } else {
            ++it;
        }
    }
}

void cefApplication::on_closeApp() {
    if (m_mainWindow) {
        m_mainWindow->flushProfiles();
    }
    // A start from now on must not hand over to this instance; it becomes the running one.
    m_instanceServer.close();
    requestQuit();
}

void cefApplication::createMainWindow() {
    if (!m_mainWindowFactory) {
        qCCritical(lcShell) << "no main window factory";
        requestQuit();
        return;
    }
    m_mainWindow.reset(m_mainWindowFactory());
    m_mainWindow->setUpTray();
    if (!m_startHidden) {
        m_mainWindow->widget()->show();
    }
    requestUpdateCheck(false);
    ZELK_WEB_LOG(kLogTag, QStringLiteral("mainwindow show!"));
}
