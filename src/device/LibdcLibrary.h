#pragma once

#include "device/DeviceLibrary.h"
#include "device/DeviceLibraryApi.h"

#include <QLibrary>
#include <QString>
#include <array>
#include <cstddef>

// The device library libdc.so, loaded at run time with QLibrary. A library that does not load
// leaves every entry point absent, a name it does not export leaves that one absent. The library
// is never unloaded, and it keeps its callbacks registered until the process ends: once this
// object is gone, callbacks that start afterwards reach nobody. A callback already under way runs
// its callable to the end, so a callable must keep alive whatever it reaches.
class LibdcLibrary final : public DeviceLibrary {
public:
    explicit LibdcLibrary(const QString& path);
    ~LibdcLibrary() override;

    // Why the library did not load; empty when it did.
    QString errorString() const { return m_error; }

    bool isLoaded() const override { return m_loaded; }
    bool hasEntryPoint(DeviceEntryPoint entryPoint) const override;

    Result dcDeviceExist(const QString& hardwareId) override;
    Result dcDevices(const DeviceFilter& filter, DeviceList& list) override;
    Result dcOnDeviceEvent(DeviceEventHandler handler) override;
    Result dconDeviceData(const QString& hardwareId, const QString& devicePath,
                          DeviceDataHandler handler) override;
    Result dcAsk(const QString& hardwareId) override;
    Result dcReset(const QString& hardwareId, std::uint8_t type, std::uint8_t data) override;
    Result dcNotify(const QString& hardwareId, std::uint8_t type, std::uint8_t data) override;
    Result dcRead(const QString& hardwareId, DeviceBuffer& buffer, int size, int address) override;
    Result dcWrite(const QString& hardwareId, const DeviceBuffer& buffer, int size,
                   int address) override;
    Result dcReadProp(const QString& hardwareId, DeviceBuffer& buffer, int size,
                      int property) override;
    Result dcWriteProp(const QString& hardwareId, const DeviceBuffer& buffer, int size,
                       int property) override;
    Result dcScriptOut(const QString& hardwareId) override;
    Result dcIDWrite(const QString& hardwareId) override;
    Result dcRebootRom(const QString& hardwareId) override;
    Result dcFinishUpdateRom(const QString& hardwareId) override;
    Result dcCheckRom(const QString& hardwareId, std::uint32_t size,
                      std::uint32_t checkValue) override;
    Result dcBornRom(const QString& hardwareId, const DeviceBuffer& block, int length,
                     int offset) override;
    Result dcEraseRom(const QString& hardwareId) override;

private:
    // The entry point as the library's function type; null when absent.
    template <typename Fn>
    Fn entry(DeviceEntryPoint entryPoint) const {
        return reinterpret_cast<Fn>(m_entryPoints[static_cast<std::size_t>(entryPoint)]);
    }

    QLibrary m_library;
    bool m_loaded = false;
    QString m_error;
    // Indexed by DeviceEntryPoint; all null when the library did not load.
    std::array<QFunctionPointer, kDeviceEntryPointCount> m_entryPoints{};
};
