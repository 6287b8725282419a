#pragma once

#include "base/AppDataPaths.h"
#include "update/check/UpdatePresenter.h"

#include <QString>
#include <functional>
#include <memory>

class DeviceLibrary;
class DeviceSnapshot;
class QWidget;
class SettingsCommands;
class UpdateSession;

// Makes the dialog an update check offers its update in, with what installs each kind of
// package: the client after the program has ended, the page bundle and the firmware at once.
class UpdateDialogFactory {
public:
    struct Parts {
        const AppDataPaths& dataPaths;
        UpdateSession& session;
        // The downloaded client version is stored the way the page changes a setting.
        SettingsCommands& settings;
        DeviceLibrary& deviceLibrary;
        const DeviceSnapshot& devices;
        // The window the dialog is centred on; null: none.
        std::function<QWidget*()> centreWindow;
    };

    explicit UpdateDialogFactory(Parts parts) : m_parts(std::move(parts)) {}

    std::unique_ptr<UpdatePresenter> make() const;

private:
    Parts m_parts;
};
