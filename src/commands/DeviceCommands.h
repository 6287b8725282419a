#pragma once

#include "commands/CommandTable.h"
#include "device/DeviceLibrary.h"

#include <QStringList>
#include <QVariantMap>
#include <QVector>
#include <functional>
#include <optional>

class devices_handler;

// The page's commands that reach the device: list devices, read and write properties and memory,
// notify, test an area for emptiness, write and clear macros. A size outside the 2048-byte
// transfer buffer, or data with fewer items than the size, is refused with the command's failure
// text before the library is called. A read the library refuses fails the command (and a macro
// is then not written); without the library or the entry point a read gives zeros.
class DeviceCommands {
public:
    // handler may be null (no device access at all); confText gives the current conf.xml text.
    DeviceCommands(devices_handler* handler, std::function<QString()> confText)
        : m_handler(handler), m_confText(std::move(confText)) {}

    static const QVector<CommandEntry<DeviceCommands>>& commands();

    CommandReply getDevicesList(const QVariantMap& members);
    CommandReply readDevicesProp(const QVariantMap& members);
    CommandReply writeDevicesProp(const QVariantMap& members);
    CommandReply readByAddr(const QVariantMap& members);
    CommandReply writeByAddr(const QVariantMap& members);
    CommandReply notifyDevice(const QVariantMap& members);
    CommandReply isPropEmpty(const QVariantMap& members);
    CommandReply cleanMacroByAddr(const QVariantMap& members);
    CommandReply writeMacroByAddr(const QVariantMap& members);

private:
    // PARAMSIZE bytes at PARAMADDRESS of the device HardwareID; nothing without a library.
    std::optional<int> read(const QVariantMap& members, DeviceBuffer& buffer, int size);
    std::optional<int> write(const QVariantMap& members, const DeviceBuffer& buffer, int size);

    devices_handler* m_handler;
    std::function<QString()> m_confText;
};
