#pragma once

#include "device/DeviceLibrary.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QVector>

// A device library stand-in: one device memory and property table, a record of every call so
// tests see exactly what reached the library, and the two registered callbacks, which a test
// fires from whatever thread it likes.
class FakeDeviceLibrary final : public DeviceLibrary {
public:
    struct Call {
        QString function;
        QString id;
        int size;
        int where;
    };

    QByteArray memory = QByteArray(0x10000, '\0');
    QByteArray property = QByteArray(64, '\0');
    QVector<Call> calls;
    bool loaded = true;
    QList<DeviceEntryPoint> absent;  // entry points the library lacks
    // Non-zero: dcRead and dcReadProp refuse with it and leave the buffer as it was.
    int readResult = 0;
    int writeResult = 0;
    int notifyResult = 0;
    std::uint8_t lastNotifyType = 0;
    std::uint8_t lastNotifyData = 0;
    QVector<QByteArray> records;  // raw records dcDevices reports
    int reportedCount = -1;       // -1: the number of records
    QString dataCallbackFor;

    // Fire the registered callbacks as the library would, on the calling thread.
    bool fireDeviceEvent(std::uint32_t code);
    bool fireDeviceData(const DeviceReport& report);

    static QByteArray record(const QByteArray& deviceId, const QString& hardwareId,
                             const QString& devicePath);

    bool isLoaded() const override { return loaded; }
    bool hasEntryPoint(DeviceEntryPoint entryPoint) const override {
        return loaded && !absent.contains(entryPoint);
    }

    Result dcDeviceExist(const QString& hardwareId) override;
    Result dcDevices(const DeviceFilter& filter, DeviceList& list) override;
    Result dcOnDeviceEvent(DeviceEventHandler handler) override;
    Result dconDeviceData(const QString& hardwareId, const QString& devicePath,
                          DeviceDataHandler handler) override;
    Result dcAsk(const QString& hardwareId) override { return plain(DeviceEntryPoint::dcAsk); }
    Result dcReset(const QString& hardwareId, std::uint8_t type, std::uint8_t data) override {
        return plain(DeviceEntryPoint::dcReset);
    }
    Result dcNotify(const QString& hardwareId, std::uint8_t type, std::uint8_t data) override;
    Result dcRead(const QString& hardwareId, DeviceBuffer& buffer, int size, int address) override;
    Result dcWrite(const QString& hardwareId, const DeviceBuffer& buffer, int size,
                   int address) override;
    Result dcReadProp(const QString& hardwareId, DeviceBuffer& buffer, int size,
                      int property) override;
    Result dcWriteProp(const QString& hardwareId, const DeviceBuffer& buffer, int size,
                       int property) override;
    Result dcScriptOut(const QString& hardwareId) override {
        return plain(DeviceEntryPoint::dcScriptOut);
    }
    Result dcIDWrite(const QString& hardwareId) override {
        return plain(DeviceEntryPoint::dcIDWrite);
    }
    Result dcRebootRom(const QString& hardwareId) override {
        return plain(DeviceEntryPoint::dcRebootRom);
    }
    Result dcFinishUpdateRom(const QString& hardwareId) override {
        return plain(DeviceEntryPoint::dcFinishUpdateRom);
    }
    Result dcCheckRom(const QString& hardwareId, std::uint32_t size,
                      std::uint32_t checkValue) override {
        return plain(DeviceEntryPoint::dcCheckRom);
    }
    Result dcBornRom(const QString& hardwareId, const DeviceBuffer& block, int length,
                     int offset) override {
        return plain(DeviceEntryPoint::dcBornRom);
    }
    Result dcEraseRom(const QString& hardwareId) override {
        return plain(DeviceEntryPoint::dcEraseRom);
    }

private:
    Result plain(DeviceEntryPoint entryPoint) {
        return hasEntryPoint(entryPoint) ? Result(0) : std::nullopt;
    }
    bool inMemory(int size, int address) const;

    // The callbacks may be fired from a thread of the test's while registration happens here.
    QMutex m_callbackLock;
    DeviceEventHandler m_onEvent;
    DeviceDataHandler m_onData;
};
