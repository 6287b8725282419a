// The composition root: builds every long-lived part of the client once, hands each what it
// needs, runs the event loop and takes the parts down in order.

#include "automation/MacroRecorder.h"
#include "browser/ClientHandler.h"
#include "browser/WebLog.h"
#include "commands/CommandDispatcher.h"
#include "commands/CommandTable.h"
#include "commands/DeviceCommands.h"
#include "commands/ProfileCommands.h"
#include "commands/SettingsCommands.h"
#include "crash/CrashHandler.h"
#include "device/LibdcLibrary.h"
#include "device/devices_handler.h"
#include "platform/AutostartEntry.h"
#include "platform/KeyboardRecorder.h"
#include "platform/MouseSettings.h"
#include "platform/ProcessPrivileges.h"
#include "platform/TerminationWatcher.h"
#include "platform/UserTemporaryFolder.h"
#include "profiles/ProfileCache.h"
#include "profiles/ProfileStore.h"
#include "shell/AppGlobals.h"
#include "shell/ShutdownDeadline.h"
#include "shell/StartupOptions.h"
#include "shell/UpdateRecordRouting.h"
#include "shell/cefApplication.h"
#include "ui/updateDlg.h"
#include "ui/zelk.h"
#include "update/FirmwareFlasher.h"
#include "update/PageBundleInstaller.h"
#include "update/UpdateSession.h"

#include <QMessageBox>
#include <QObject>
#include <memory>

int main(int argc, char** argv) {
    // Chromium's sandbox cannot run for the super-user; everyone else keeps it.
    if (processRunsAsSuperUser() && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const StartupOptions options = StartupOptions::parse(argc, argv);

    auto app = std::make_unique<cefApplication>(argc, argv);
    const QString logPath = userTemporaryFolder() + QStringLiteral("/web.log");
    if (!WebLog::open(logPath, options.logSeverity)) {
        qWarning("cannot write the log file %s", qPrintable(logPath));
    }
    routeUpdateRecordsToWebLog();
    const QString applicationDir = QCoreApplication::applicationDirPath();
    // The user's data: beside the program when its folder is writable, else per user.
    const AppDataPaths& dataPaths = app->dataPaths();
    // Dumps of client crashes go to the application directory, or to the user's data folder when
    // that directory is read-only; ZELK_NO_CRASH_HANDLER=1 runs without the handler.
    if (qEnvironmentVariableIntValue("ZELK_NO_CRASH_HANDLER") != 1 &&
        installCrashHandler(dataPaths.dataDir())) {
        setReporter(QStringLiteral("CrashReporter"));
    }
    auto client = std::make_unique<ClientHandler>(QCoreApplication::arguments(), dataPaths);

    LibdcLibrary deviceLibrary(devices_handler::defaultLibraryPath());
    auto devices = std::make_unique<devices_handler>(deviceLibrary);
    app->refreshDevices(devices->getDevices());
    QObject::connect(devices.get(), &devices_handler::devicesChanged, app.get(),
                     [&app, &devices, &client](int code) {
                         app->refreshDevices(devices->getDevices());
                         client->sendDevicesChanged(code);
                     });
    QObject::connect(devices.get(), &devices_handler::deviceData, client.get(),
                     &ClientHandler::sendDeviceData);

    ProfileCache profileCache;
    ProfileStore profileStore(&profileCache, dataPaths);

    DeviceCommands deviceCommands(devices.get(), [&app] { return app->confText(); });
    ProfileCommands profileCommands(&profileStore);
    const std::unique_ptr<AutostartEntry> autostart = AutostartEntry::create();
    const std::unique_ptr<MouseSettings> mouse = MouseSettings::create();
    const std::unique_ptr<KeyboardRecorder> keyboard = KeyboardRecorder::create();
    MacroRecorder recorder(*keyboard,
                           [&client](const QString& a, const QString& b, const QString& c,
                                     const QString& d) { client->sendMacroItem(a, b, c, d); });
    SettingsCommands settingsCommands(*app, *autostart, *mouse, recorder);
    CommandDispatcher dispatcher;
    registerCommandTable(dispatcher, deviceCommands);
    registerCommandTable(dispatcher, settingsCommands);
    registerCommandTable(dispatcher, profileCommands);

    // A client update made ready in the dialog below is installed once the client is down.
    UpdateSession updateSession;
    // The dialog an update check offers its update in, with what installs each kind of package.
    const QString dataDir = dataPaths.dataDir() + QLatin1Char('/');
    app->setUpdatePresenterFactory([&]() -> std::unique_ptr<UpdatePresenter> {
        auto dialog = std::make_unique<updateDlg>();
        updateDlg* shown = dialog.get();
        if (MainWindowHost* window = app->mainWindow()) {
            dialog->setCentreWindow(window->widget());
        }
        dialog->setDataDir(dataDir);
        UpdateInstallers installers;
        installers.prepareClient = [&updateSession, applicationDir, dataDir] {
            return updateSession.prepareClientUpdate(applicationDir + QLatin1Char('/'), dataDir);
        };
        // The same change of one setting the page makes with "setConf".
        installers.storeClientVersion = [&settingsCommands](const QString& version) {
            settingsCommands.setConf({{QStringLiteral("confKey"), QStringLiteral("version")},
                                      {QStringLiteral("confValue"), version}});
        };
        installers.installPageBundle = [dataPaths, dataDir, shown] {
            // An update of an installed page completes the user's own copy of it.
            const AppDataPaths::CopyResult copied = dataPaths.copyInstalledPage();
            if (!copied.ok) {
                qWarning("%s", qPrintable(copied.error));
            }
            installPageBundle(dataDir, [shown](const QString& target) {
                return QMessageBox(QMessageBox::Critical, QStringLiteral("Update error!"),
                                   QStringLiteral("Failed to update zelk :(\n%1 is not accessible.")
                                       .arg(target),
                                   QMessageBox::Retry | QMessageBox::Cancel, shown)
                           .exec() == QMessageBox::Retry;
            });
        };
        installers.flashFirmware = [&deviceLibrary, &app, dataDir, shown] {
            FirmwareFlasher flasher(deviceLibrary);
            QObject::connect(&flasher, &FirmwareFlasher::statusChanged, shown,
                             &updateDlg::setStatusText);
            flasher.flashFirmware(app->deviceSnapshot(),
                                  dataDir + QStringLiteral("tupdates/firmware/ready/update.bin"));
        };
        dialog->setInstallers(std::move(installers));
        return dialog;
    });

    app->setMainWindowFactory([&] {
        return new zelk(
            *client, dispatcher, profileCache,
            [&app](const QString& key) { return app->clientValue(key); },
            [&app] { app->on_closeApp(); });
    });
    // A session that ends or a stop request saves the open profiles before the client quits, and
    // the process ends in a few seconds even if something on the way out never lets go.
    const std::unique_ptr<TerminationWatcher> termination = TerminationWatcher::create(
        [] { ShutdownDeadline::arm(ShutdownDeadline::kStopRequestGrace); });
    if (termination) {
        QObject::connect(termination.get(), &TerminationWatcher::terminationRequested, app.get(),
                         &cefApplication::on_closeApp);
    }
    app->initInstance();
    const int exitCode = app->exec();
    ShutdownDeadline::arm(ShutdownDeadline::kTeardownGrace);
    // Every way out has written the edited profiles already; this catches one made since.
    const FlushResult flushed = profileCache.flush();
    if (!flushed.ok) {
        qWarning("%s", qPrintable(flushed.error));
    }

    // The window and its pages go before the engine profile, the device handler before the
    // client it reports to, and the engine before the application object.
    recorder.stopRecording();
    app->releaseOwnedObjects();
    devices.reset();
    client.reset();
    app.reset();
    // The updater's start is logged, so the log closes after it.
    if (updateSession.installsOnExit()) {
        updateSession.launchUpdater();
    }
    WebLog::close();
    return exitCode;
}
