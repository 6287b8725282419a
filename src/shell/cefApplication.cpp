/*
 * Builds the application object. The constructor settles the data folders and, when the user's
 * data is kept apart, copies the default files there. It then loads conf.xml, reads the start
 * action from the command line and wires the instance guard's signals. initInstance applies the
 * style sheet and starts the guard. When this process becomes the running instance, the guard's
 * signal creates the main window through the factory, which must be set by then. Later actions are
 * performed on that window, and on_closeApp writes the profiles before quitting.
 */
#include "shell/cefApplication.h"

#include "base/LogCategories.h"
#include "base/WebLog.h"
#include "shell/NetworkIdentity.h"
#include "shell/QuitRequest.h"
#include "shell/StartupOptions.h"

#include <QFile>
#include <QWidget>

namespace {
const QString kConfFile = QStringLiteral("Resources/profiles/conf.xml");
}  // namespace

cefApplication::cefApplication(int& argc, char** argv)
    : QApplication(argc, argv),
      m_dataPaths(AppDataPaths::forApplicationDir(QCoreApplication::applicationDirPath())),
      // Written where the user's data lives even when it was read from the installed file.
      m_settings(m_dataPaths.writablePath(kConfFile)) {
    // Runs before load, so confPath can already find the user's copy seeded on a first start.
    seedUserData();
    m_settings.load(confPath(), NetworkIdentity::macAddress(), NetworkIdentity::ipAddress());
    for (int i = 0; i < argc; ++i) {
        if (qstrcmp(argv[i], "-autostart") == 0) {
            m_startHidden = true;
        }
    }
    m_startAction = StartupOptions::parse(argc, argv).instanceAction;
    m_instance.setStartAction(m_startAction);
    // The popup is what was asked for; the main window waits in the tray.
    if (m_startAction == InstanceProtocol::kTogglePopupAction) {
        m_startHidden = true;
    }
    connect(&m_instance, &InstanceGuard::actionRequested, this, &cefApplication::performAction);
    connect(&m_instance, &InstanceGuard::becameRunningInstance, this,
            &cefApplication::createMainWindow);
    connect(&m_instance, &InstanceGuard::showRequested, this, [this] {
        if (m_mainWindow) {
            m_mainWindow->bringToFront();
        }
    });
    connect(&m_instance, &InstanceGuard::finished, this, [] { requestQuit(); });
}

cefApplication::~cefApplication() {
    releaseOwnedObjects();
}

void cefApplication::releaseOwnedObjects() {
    m_mainWindow.reset();
    m_instance.release();
}

QString cefApplication::confPath() const {
    return m_dataPaths.readablePath(kConfFile);
}

QStringList cefApplication::userDataDefaults() {
    return {kConfFile, QStringLiteral("Resources/profiles/configuration.xml"),
            QStringLiteral("view/xml/configuration.xml")};
}

void cefApplication::seedUserData() {
    // There is nothing to copy when data is read and written in the installation folder itself.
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

void cefApplication::initInstance() {
    QFile styleSheet(QStringLiteral(":/qss/zelk"));
    if (styleSheet.open(QIODevice::ReadOnly)) {
        setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
    } else {
        qCWarning(lcShell) << "style sheet missing:" << styleSheet.errorString();
    }
    m_instance.start();
}

void cefApplication::on_closeApp() {
    if (m_mainWindow) {
        // Profiles are written before the quit request, while the window still exists.
        m_mainWindow->flushProfiles();
    }
    m_instance.stopListening();
    requestQuit();
}

void cefApplication::createMainWindow() {
    // Without a factory there is no window to show, so the running instance quits rather than
    // staying windowless.
    if (!m_mainWindowFactory) {
        qCCritical(lcShell) << "no main window factory";
        requestQuit();
        return;
    }
    m_mainWindow.reset(m_mainWindowFactory());
    m_mainWindow->setUpTray();
    // Hidden starts ("-autostart" or the popup action) leave only the tray icon.
    if (!m_startHidden) {
        m_mainWindow->widget()->show();
    }
    emit mainWindowCreated();
    ZELK_WEB_LOG(QStringLiteral("cefapplication"), QStringLiteral("mainwindow show!"));
    // The show action is already served by showing the window; any other start action, such as the
    // popup toggle, runs now that the window exists.
    if (m_startAction != InstanceProtocol::kShowAction) {
        performAction(m_startAction);
    }
}

void cefApplication::performAction(const QString& action) {
    // Actions that arrive before the window exists are dropped; the start's own action is replayed
    // by createMainWindow.
    if (!m_mainWindow) {
        return;
    }
    if (action == InstanceProtocol::kTogglePopupAction) {
        m_mainWindow->togglePopup();
    } else if (action == InstanceProtocol::kTestToolAction) {
        m_mainWindow->openTestTool();
    }
}
