#pragma once

#include "update/check/UpdatePresenter.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class ClientSettingsStore;
class DeviceSnapshot;
class UpdateCheck;

// Asks the update service about the client and the first connected device, one check at a time;
// an offer is shown in the presenter the factory makes.
class UpdateChecks : public QObject {
    Q_OBJECT
public:
    // Makes the dialog an update check offers its update in; without one nothing is shown.
    using PresenterFactory = std::function<std::unique_ptr<UpdatePresenter>()>;

    UpdateChecks(const DeviceSnapshot& devices, const ClientSettingsStore& settings,
                 QObject* parent = nullptr);

    void setPresenterFactory(PresenterFactory factory) { m_presenterFactory = std::move(factory); }
    // The previous check goes, with its dialog.
    void start(bool manual);

signals:
    // The user chose an update that needs the client to end.
    void closeApp();

private:
    const DeviceSnapshot& m_devices;
    const ClientSettingsStore& m_settings;
    PresenterFactory m_presenterFactory;
    QPointer<UpdateCheck> m_check;
};
