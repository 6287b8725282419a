#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// Device command cases that hold whatever stands behind the commands: read by the command tests
// over the stand-in device library and by the page tests over the real client and the simulator.
// Members leave out the device (HardwareID, DevicePath), which each test adds for itself.

// A request refused before anything reaches the device: the reply is "<command> failed!" and the
// device is left as it was.
struct RefusedDeviceRequest {
    QString name;
    QString command;
    QJsonObject members;
};

// A writeByAddr the device takes: the reply is "writeByAddr success!", `written` then stands at
// `address` of the device's memory and every other byte is as it was.
struct MemoryWriteCase {
    QString name;
    QJsonObject members;
    int address = 0;
    QByteArray written;
};

namespace DeviceCommandCases {

inline QString repeatedItems(const QString& item, int count) {
    return QStringList(count, item).join(QLatin1Char(','));
}

inline QList<RefusedDeviceRequest> refusedRequests() {
    const QString items2049 = repeatedItems(QStringLiteral("0x5a"), 2049);
    return {
        {"read of 2049 bytes", "readByAddr", {{"PARAMSIZE", 2049}, {"PARAMADDRESS", "0x100"}}},
        {"read of a negative size", "readByAddr", {{"PARAMSIZE", -1}, {"PARAMADDRESS", "0"}}},
        {"read of 4096 bytes", "readByAddr", {{"PARAMSIZE", 4096}, {"PARAMADDRESS", "0x100"}}},
        {"write of 2049 bytes",
         "writeByAddr",
         {{"PARAMSIZE", 2049}, {"PARAMADDRESS", "0x100"}, {"PARAMDATA", items2049}}},
        {"write of 2049 bytes, size as text",
         "writeByAddr",
         {{"PARAMSIZE", "2049"}, {"PARAMADDRESS", "0x100"}, {"PARAMDATA", items2049}}},
        {"write of -1 bytes",
         "writeByAddr",
         {{"PARAMSIZE", -1}, {"PARAMADDRESS", "0x100"}, {"PARAMDATA", "0x5a"}}},
        {"write with fewer items than the size",
         "writeByAddr",
         {{"PARAMSIZE", 4}, {"PARAMADDRESS", "0x100"}, {"PARAMDATA", "0x5a,0x5a,0x5a"}}},
        {"property read of 2049 bytes", "readDevicesProp", {{"PARAMSIZE", 2049}, {"PARAMID", 1}}},
        {"property write of 2049 bytes",
         "writeDevicesProp",
         {{"PARAMSIZE", 2049}, {"PARAMID", 5}, {"PARAMDATA", items2049}}},
        {"property data shorter than the size",
         "writeDevicesProp",
         {{"PARAMSIZE", 2}, {"PARAMID", 1}, {"PARAMDATA", "1"}}},
        {"macro write of 2049 bytes",
         "writeMacroByAddr",
         {{"PARAMSIZE", 2049}, {"PARAMADDRESS", "0x100"}, {"PARAMDATA", items2049}}},
        {"macro data shorter than the size",
         "writeMacroByAddr",
         {{"PARAMSIZE", 3}, {"PARAMADDRESS", "0x100"}, {"PARAMDATA", "1,2"}}},
        {"clean of 4096 bytes",
         "cleanMacroByAddr",
         {{"PARAMSIZE", 4096}, {"PARAMADDRESS", "0x100"}}},
        {"emptiness of 2049 bytes",
         "isPropEmpty",
         {{"PARAMSIZE", 2049}, {"PARAMADDRESS", "0x100"}}},
    };
}

inline QList<MemoryWriteCase> memoryWrites() {
    const auto write = [](const QJsonValue& size, const QJsonValue& address, const QString& data) {
        return QJsonObject{{"PARAMSIZE", size}, {"PARAMADDRESS", address}, {"PARAMDATA", data}};
    };
    return {
        {"start of memory", write(3, "0x0", "0x01,0x02,0x03"), 0, QByteArray::fromHex("010203")},
        {"last bytes, bare hex address",
         write(8, "fff8", "0x10,0x20,0x30,0x40,0x50,0x60,0x70,0x80"), 0xfff8,
         QByteArray::fromHex("1020304050607080")},
        {"address as a JSON number, read as hex digits", write(2, 4096, "0x0a,0x0b"), 0x4096,
         QByteArray::fromHex("0a0b")},
        {"items beyond the size are not written", write(2, "0x100", "0xaa,0xbb,0xcc"), 0x100,
         QByteArray::fromHex("aabb")},
        {"item spellings: bare, spaced, trailing junk, empty, wider than a byte",
         write(5, "0x1000", "ff, 0x7,0x3z,,0x1a5"), 0x1000, QByteArray::fromHex("ff070300a5")},
        {"size as text", write("1", "100", "ab"), 0x100, QByteArray::fromHex("ab")},
        {"size rounded", write(1.6, "100", "1,2"), 0x100, QByteArray::fromHex("0102")},
        {"size true is one", write(true, "100", "5,6"), 0x100, QByteArray::fromHex("05")},
        {"size zero writes nothing", write(0, "100", ""), 0x100, QByteArray()},
    };
}

}  // namespace DeviceCommandCases
