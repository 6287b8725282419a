// The composition root: builds every long-lived part of the client once, hands each what it
// needs, runs the event loop and takes the parts down in order.

#include "app/UpdateDialogFactory.h"
#include "automation/MacroRecorder.h"
#include "base/WebLog.h"
#include "browser/ClientHandler.h"
#include "commands/CommandDispatcher.h"
#include "commands/CommandTable.h"
#include "commands/DeviceCommands.h"
#include "commands/ProfileCommands.h"
#include "commands/SettingsCommands.h"
#include "crash/CrashHandler.h"
#include "device/DeviceSnapshot.h"
#include "device/LibdcLibrary.h"
#include "device/devices_handler.h"
#include "page/PageRouter.h"
#include "platform/AutostartEntry.h"
#include "platform/KeyboardRecorder.h"
#include "platform/MouseSettings.h"
#include "platform/ProcessPrivileges.h"
#include "platform/TerminationWatcher.h"
#include "platform/UserTemporaryFolder.h"
#include "profiles/ProfileCache.h"
#include "profiles/ProfileStore.h"
#include "shell/DesktopActions.h"
#include "shell/ShutdownDeadline.h"
#include "shell/StartupOptions.h"
#include "shell/UpdateChecks.h"
#include "shell/cefApplication.h"
#include "ui/DownloadTargetDialog.h"
#include "ui/zelk.h"
#include "update/UpdateSession.h"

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
    // The user's data: beside the program when its folder is writable, else per user.
    const AppDataPaths& dataPaths = app->dataPaths();
    // Dumps of client crashes go to the application directory, or to the user's data folder when
    // that directory is read-only; ZELK_NO_CRASH_HANDLER=1 runs without the handler.
    if (qEnvironmentVariableIntValue("ZELK_NO_CRASH_HANDLER") != 1 &&
        installCrashHandler(dataPaths.dataDir())) {
        setReporter(QStringLiteral("CrashReporter"));
    }
    auto client = std::make_unique<ClientHandler>(QCoreApplication::arguments(), dataPaths);
    client->setDownloadTarget(askDownloadTarget);

    LibdcLibrary deviceLibrary(devices_handler::defaultLibraryPath());
    auto devices = std::make_unique<devices_handler>(deviceLibrary);
    DeviceSnapshot deviceSnapshot;
    deviceSnapshot.refresh(devices->getDevices());
    QObject::connect(devices.get(), &devices_handler::devicesChanged, app.get(),
                     [&deviceSnapshot, &devices, &client](int code) {
                         deviceSnapshot.refresh(devices->getDevices());
                         client->sendDevicesChanged(code);
                     });
    QObject::connect(devices.get(), &devices_handler::deviceData, client.get(),
                     &ClientHandler::sendDeviceData);

    ProfileCache profileCache;
    ProfileStore profileStore(&profileCache, dataPaths);

    ClientSettingsStore& settings = app->settings();
    // Goes with the application object, and the dialog of a check with it.
    auto* updateChecks = new UpdateChecks(deviceSnapshot, settings, app.get());
    QObject::connect(updateChecks, &UpdateChecks::closeApp, app.get(),
                     &cefApplication::on_closeApp);
    QObject::connect(app.get(), &cefApplication::mainWindowCreated, updateChecks,
                     [updateChecks] { updateChecks->start(false); });
    DesktopActions desktop([&app] { app->on_closeApp(); }, *updateChecks);

    DeviceCommands deviceCommands(devices.get(), [&settings] { return settings.confText(); });
    ProfileCommands profileCommands(&profileStore);
    const std::unique_ptr<AutostartEntry> autostart = AutostartEntry::create();
    const std::unique_ptr<MouseSettings> mouse = MouseSettings::create();
    const std::unique_ptr<KeyboardRecorder> keyboard = KeyboardRecorder::create();
    MacroRecorder recorder(*keyboard,
                           [&client](const QString& a, const QString& b, const QString& c,
                                     const QString& d) { client->sendMacroItem(a, b, c, d); });
    // A recording belongs to the page that started it; a page that goes away cannot stop it.
    QObject::connect(client.get(), &ClientHandler::mainPageLoadStarted, &recorder,
                     [&recorder] { recorder.stopRecording(); });
    SettingsCommands settingsCommands(
        settings, [&app]() -> SettingsWindow* { return app->mainWindow(); }, desktop, *autostart,
        *mouse, recorder);
    CommandDispatcher dispatcher;
    registerCommandTable(dispatcher, deviceCommands);
    registerCommandTable(dispatcher, settingsCommands);
    registerCommandTable(dispatcher, profileCommands);

    // Every page's requests: window commands to its window, the rest to the command table.
    PageRouter router(dispatcher);
    router.setBeforeMinimise([&app] {
        if (MainWindowHost* window = app->mainWindow()) {
            window->flushProfiles();
        }
    });
    router.serve(*client);

    // A client update made ready in the dialog below is installed once the client is down.
    UpdateSession updateSession;
    const UpdateDialogFactory updateDialogs({dataPaths, updateSession, settingsCommands,
                                             deviceLibrary, deviceSnapshot, [&app]() -> QWidget* {
                                                 MainWindowHost* window = app->mainWindow();
                                                 return window ? window->widget() : nullptr;
                                             }});
    updateChecks->setPresenterFactory([&updateDialogs] { return updateDialogs.make(); });

    app->setMainWindowFactory([&] {
        return new zelk(
            *client, profileCache, [&app](const QString& key) { return app->clientValue(key); },
            [&app] { app->on_closeApp(); });
    });
    // A session that ends or a stop request saves the open profiles before the client quits, and
    // the process ends in a few seconds even if something on the way out never lets go.
    ShutdownDeadline deadline;
    const std::unique_ptr<TerminationWatcher> termination = TerminationWatcher::create(
        [&deadline] { deadline.arm(ShutdownDeadline::kStopRequestGrace); });
    if (termination) {
        QObject::connect(termination.get(), &TerminationWatcher::terminationRequested, app.get(),
                         &cefApplication::on_closeApp);
    }
    app->initInstance();
    const int exitCode = app->exec();
    deadline.arm(ShutdownDeadline::kTeardownGrace);
    // Every way out has written the edited profiles already; this catches one made since.
    const FlushResult flushed = profileCache.flush();
    if (!flushed.ok) {
        qWarning("%s", qPrintable(flushed.error));
    }
    // Started before the teardown, which the deadline may cut short: the updater waits for this
    // process to end before it touches the program's files.
    if (updateSession.installsOnExit()) {
        updateSession.launchUpdater();
    }

    // The window and its pages go before the engine profile, the device handler before the
    // client it reports to, and the engine before the application object.
    recorder.stopRecording();
    app->releaseOwnedObjects();
    devices.reset();
    client.reset();
    app.reset();
    WebLog::close();
    return exitCode;
}
