#include "app/UpdateDialogFactory.h"

#include "commands/SettingsCommands.h"
#include "device/DeviceSnapshot.h"
#include "ui/updateDlg.h"
#include "update/FirmwareFlasher.h"
#include "update/PageBundleInstaller.h"
#include "update/UpdateFolders.h"
#include "update/UpdateSession.h"

#include <QCoreApplication>
#include <QMessageBox>

std::unique_ptr<UpdatePresenter> UpdateDialogFactory::make() const {
    auto dialog = std::make_unique<updateDlg>();
    updateDlg* shown = dialog.get();
    if (QWidget* window = m_parts.centreWindow ? m_parts.centreWindow() : nullptr) {
        dialog->setCentreWindow(window);
    }
    const QString applicationDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    const QString dataDir = m_parts.dataPaths.dataDir() + QLatin1Char('/');
    dialog->setDataDir(dataDir);

    UpdateInstallers installers;
    UpdateSession& session = m_parts.session;
    installers.prepareClient = [&session, applicationDir, dataDir] {
        return session.prepareClientUpdate(applicationDir, dataDir);
    };
    SettingsCommands& settings = m_parts.settings;
    installers.storeClientVersion = [&settings](const QString& version) {
        settings.setConf({{QStringLiteral("confKey"), QStringLiteral("version")},
                          {QStringLiteral("confValue"), version}});
    };
    const AppDataPaths dataPaths = m_parts.dataPaths;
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
    DeviceLibrary& library = m_parts.deviceLibrary;
    const DeviceSnapshot& devices = m_parts.devices;
    installers.flashFirmware = [&library, &devices, dataDir, shown] {
        FirmwareFlasher flasher(library);
        QObject::connect(&flasher, &FirmwareFlasher::statusChanged, shown,
                         &updateDlg::setStatusText);
        flasher.flashFirmware(devices.entries(), UpdateFolders::firmwareImage(dataDir));
    };
    dialog->setInstallers(std::move(installers));
    return dialog;
}
