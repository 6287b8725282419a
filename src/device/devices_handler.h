#pragma once

#include "device/DeviceLibrary.h"
#include "device/DeviceList.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

// The one way to the device library: enumerates the devices and turns the library's callbacks,
// which arrive on the library's own thread, into signals on this object's thread. The library
// must outlive the handler; its callbacks may keep arriving after the handler is gone, and then
// do nothing.
class devices_handler : public QObject {
    Q_OBJECT
public:
    // Registers for the library's device-change callback.
    explicit devices_handler(DeviceLibrary& library, QObject* parent = nullptr);
    ~devices_handler() override;

    // Where the program looks for the library: libdc.so beside the executable.
    static QString defaultLibraryPath();

    bool isLoaded() const { return m_library.isLoaded(); }
    // The library itself, for the entry points the handler does not wrap.
    DeviceLibrary& library() const { return m_library; }

    // Enumerates the devices; a non-empty list re-targets the data callback to its first device.
    // A library without dcDevices gives an empty list.
    DeviceList getDevices();
    // Each answers the library's result (0 is success), nothing without the entry point. notify
    // sends the low byte of type and of data.
    std::optional<int> notify(const QString& hardwareId, int type, int data);
    std::optional<int> read(DeviceBuffer& buffer, const QString& hardwareId, int size, int address);
    std::optional<int> write(const QString& hardwareId, const DeviceBuffer& buffer, int size,
                             int address);

    // The 16 lower-case hex digits of a data report.
    static QString hexOfReport(const DeviceReport& report);

signals:
    // The first and then every fifth device-change callback, with the low 16 bits of its code.
    void devicesChanged(int code);
    // A data report of the device the data callback points at.
    void deviceData(const QString& hex);

private:
    struct CallbackGuard;

    void onDeviceEvent(int code);
    DeviceLibrary::DeviceDataHandler dataHandler() const;

    DeviceLibrary& m_library;
    // Shared with the callables given to the library, which may outlive this object.
    std::shared_ptr<CallbackGuard> m_guard;
    // Counts device-change callbacks, 0 to 4; only touched on this object's thread.
    int m_eventDivider = 0;
};
