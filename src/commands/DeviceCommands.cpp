/*
 * Runs the page's device commands: listing devices with their catalog entries, reading and writing
 * property and address areas, notifying a device, and macro helpers that test an area for zeros
 * before writing. Each handler checks the transfer size, builds a zeroed buffer from the page's
 * data, and calls the device handler or its library. The result becomes a CommandReply whose text
 * the page reads. Without a handler every write and notify fails, while reads succeed with zeros.
 */
#include "commands/DeviceCommands.h"

#include "base/LogCategories.h"
#include "device/DeviceLibraryApi.h"
#include "device/DeviceList.h"
#include "device/DeviceMembers.h"
#include "device/devices_handler.h"
#include "profiles/ProductCatalog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>
#include <limits>
#include <optional>

namespace {

// A value that converts to no text gives an empty string, which is passed on unchanged.
QString hardwareId(const QVariantMap& members) {
    return members.value(QStringLiteral("HardwareID")).toString();
}

// PARAMADDRESS is read as hex into a long and clamped to the int range, so a value above INT_MAX
// becomes INT_MAX rather than wrapping.
int address(const QVariantMap& members) {
    const long value = DeviceMembers::hex(members.value(QStringLiteral("PARAMADDRESS")));
    if (value > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (value < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

// The transfer size, when it fits the buffer.
std::optional<int> transferSize(const QVariantMap& members) {
    const int size = DeviceMembers::integer(members.value(QStringLiteral("PARAMSIZE")));
    // Negative sizes and sizes beyond kDeviceBufferSize are refused, so every size passed on lies
    // within 0..kDeviceBufferSize; 0 is allowed.
    if (size < 0 || size > kDeviceBufferSize) {
        qCWarning(lcCommands) << "refused a transfer of" << size << "bytes";
        return std::nullopt;
    }
    return size;
}

// A zeroed buffer holding the first size items of PARAMDATA; nothing when there are too few.
std::optional<DeviceBuffer> dataBuffer(const QVariantMap& members, int size) {
    const std::optional<QByteArray> bytes =
        DeviceMembers::bytes(members.value(QStringLiteral("PARAMDATA")), size);
    if (!bytes) {
        qCWarning(lcCommands) << "refused data with fewer than" << size << "items";
        return std::nullopt;
    }
    // The buffer is zeroed first, so every byte past those copied stays 0; with size 4, everything
    // after index 3 is zero.
    DeviceBuffer buffer{};
    std::copy(bytes->cbegin(), bytes->cend(), buffer.begin());
    return buffer;
}

// Looks at the whole buffer, not only its first size bytes; callers start from a zeroed buffer, so
// only what a read filled in can make it non-zero.
bool allZero(const DeviceBuffer& buffer) {
    return std::all_of(buffer.cbegin(), buffer.cend(), [](unsigned char b) { return b == 0; });
}

// A read that reached the library and was refused by it. Without the library or the entry point
// the buffer stays zeroed and counts as read.
bool readFailed(const char* command, const std::optional<int>& result) {
    // A nullopt result (no handler or entry point) is not a failure here, unlike in succeeded;
    // only a non-zero library code is.
    if (result && *result != 0) {
        qCWarning(lcCommands) << command << "read refused by the device library:" << *result;
        return true;
    }
    return false;
}

// A write or notification counts only when the library took it.
bool succeeded(const std::optional<int>& result) {
    return result && *result == 0;
}

// Gives the failure text the page sees, for example "readByAddr failed!".
QString failed(const char* command) {
    return QString::fromLatin1(command) + QStringLiteral(" failed!");
}

}  // namespace

// The dispatcher checks these required members before a handler runs, so handlers read them
// without a presence check. transfer holds the four members shared by the address commands, and
// the writes add PARAMDATA. The table is a function-local static, built once on first use.
const QVector<CommandEntry<DeviceCommands>>& DeviceCommands::commands() {
    static const QStringList transfer = {"HardwareID", "DevicePath", "PARAMSIZE", "PARAMADDRESS"};
    static const QVector<CommandEntry<DeviceCommands>> table = {
        {QStringLiteral("getDevicesList"), {}, &DeviceCommands::getDevicesList},
        {QStringLiteral("readDevicesProp"),
         {"HardwareID", "DevicePath", "PARAMSIZE", "PARAMID"},
         &DeviceCommands::readDevicesProp},
        {QStringLiteral("writeDevicesProp"),
         {"HardwareID", "DevicePath", "PARAMSIZE", "PARAMID", "PARAMDATA"},
         &DeviceCommands::writeDevicesProp},
        {QStringLiteral("readByAddr"), transfer, &DeviceCommands::readByAddr},
        {QStringLiteral("writeByAddr"), transfer + QStringList{"PARAMDATA"},
         &DeviceCommands::writeByAddr},
        {QStringLiteral("notifyDevice"),
         {"HardwareID", "NotifyType", "NotifyData"},
         &DeviceCommands::notifyDevice},
        {QStringLiteral("isPropEmpty"), transfer, &DeviceCommands::isPropEmpty},
        {QStringLiteral("cleanMacroByAddr"), transfer, &DeviceCommands::cleanMacroByAddr},
        {QStringLiteral("writeMacroByAddr"), transfer + QStringList{"PARAMDATA"},
         &DeviceCommands::writeMacroByAddr},
    };
    return table;
}

CommandReply DeviceCommands::getDevicesList(const QVariantMap& members) {
    Q_UNUSED(members);
    // With no handler the list is empty, and the reply is the text of an empty JSON array.
    const DeviceList list = m_handler ? m_handler->getDevices() : DeviceList();
    const QVector<DeviceSnapshotEntry> devices = decodeDeviceList(list);
    QJsonArray array;
    // The catalog is parsed on the first device only, so an empty list never reads the
    // configuration text; a parse failure fails the whole command even when devices were found.
    std::optional<ProductCatalog> catalog;
    for (const DeviceSnapshotEntry& device : devices) {
        if (!catalog) {
            catalog = ProductCatalog::parse(m_confText ? m_confText() : QString());
            if (!catalog) {
                return CommandReply::failure(QStringLiteral("queryProfile load xml file failed!"));
            }
        }
        // Each device's product fields come from the catalog entry found by its DeviceID.
        const ProductData product = catalog->find(device.deviceId);
        array.append(QJsonObject{{"DeviceID", device.deviceId},
                                 {"DevicePath", device.devicePath},
                                 {"HardwareID", device.hardwareId},
                                 {"SN", device.sn},
                                 {"Version", device.version},
                                 {"MASK", device.mask},
                                 {"timestamp", QString()},
                                 {"productType", product.productType},
                                 {"productName", product.productName},
                                 {"productCN", product.productCN},
                                 {"description", product.description},
                                 {"device", product.device}});
    }
    // Compact JSON, one object per device, in the order decodeDeviceList returned them.
    return CommandReply::success(
        QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

// Reads property PARAMID of the device named by HardwareID through the library; the reply lists
// the first size bytes as hex.
CommandReply DeviceCommands::readDevicesProp(const QVariantMap& members) {
    const std::optional<int> size = transferSize(members);
    if (!size) {
        return CommandReply::failure(failed("readDevicesProp"));
    }
    DeviceBuffer buffer{};
    const std::optional<int> result =
        m_handler
            ? m_handler->library().dcReadProp(hardwareId(members), buffer, *size,
                                              DeviceMembers::integer(members.value("PARAMID")))
            : std::nullopt;
    if (readFailed("readDevicesProp", result)) {
        return CommandReply::failure(failed("readDevicesProp"));
    }
    return CommandReply::success(DeviceMembers::hexByteList(buffer.data(), *size));
}

// Fails before touching the device when the size is out of range or PARAMDATA is too short;
// otherwise only a library result of 0 counts as success.
CommandReply DeviceCommands::writeDevicesProp(const QVariantMap& members) {
    const std::optional<int> size = transferSize(members);
    const std::optional<DeviceBuffer> buffer = size ? dataBuffer(members, *size) : std::nullopt;
    if (!buffer) {
        return CommandReply::failure(failed("writeDevicesProp"));
    }
    const std::optional<int> result =
        m_handler
            ? m_handler->library().dcWriteProp(hardwareId(members), *buffer, *size,
                                               DeviceMembers::integer(members.value("PARAMID")))
            : std::nullopt;
    return succeeded(result) ? CommandReply::success(QStringLiteral("writeDevicesProp success!"))
                             : CommandReply::failure(failed("writeDevicesProp"));
}

// Like readDevicesProp, but read() addresses the area by PARAMADDRESS through the device handler
// instead of a property id through the library.
CommandReply DeviceCommands::readByAddr(const QVariantMap& members) {
    const std::optional<int> size = transferSize(members);
    if (!size) {
        return CommandReply::failure(failed("readByAddr"));
    }
    DeviceBuffer buffer{};
    if (readFailed("readByAddr", read(members, buffer, *size))) {
        return CommandReply::failure(failed("readByAddr"));
    }
    return CommandReply::success(DeviceMembers::hexByteList(buffer.data(), *size));
}

// Same checks as writeDevicesProp, written at PARAMADDRESS through write().
CommandReply DeviceCommands::writeByAddr(const QVariantMap& members) {
    const std::optional<int> size = transferSize(members);
    const std::optional<DeviceBuffer> buffer = size ? dataBuffer(members, *size) : std::nullopt;
    if (!buffer) {
        return CommandReply::failure(failed("writeByAddr"));
    }
    return succeeded(write(members, *buffer, *size))
               ? CommandReply::success(QStringLiteral("writeByAddr success!"))
               : CommandReply::failure(failed("writeByAddr"));
}

// NotifyType and NotifyData are passed as integers; no size check applies because no buffer is
// involved.
CommandReply DeviceCommands::notifyDevice(const QVariantMap& members) {
    const std::optional<int> result =
        m_handler ? m_handler->notify(hardwareId(members),
                                      DeviceMembers::integer(members.value("NotifyType")),
                                      DeviceMembers::integer(members.value("NotifyData")))
                  : std::nullopt;
    return succeeded(result) ? CommandReply::success(QStringLiteral("notifyDevice success!"))
                             : CommandReply::failure(failed("notifyDevice"));
}

// Replies with the text true or false, not a JSON boolean; a read that never reached the library
// leaves zeros and so reports true.
CommandReply DeviceCommands::isPropEmpty(const QVariantMap& members) {
    const std::optional<int> size = transferSize(members);
    if (!size) {
        return CommandReply::failure(failed("isPropEmpty"));
    }
    DeviceBuffer buffer{};
    if (readFailed("isPropEmpty", read(members, buffer, *size))) {
        return CommandReply::failure(failed("isPropEmpty"));
    }
    return CommandReply::success(allZero(buffer) ? QStringLiteral("true")
                                                 : QStringLiteral("false"));
}

// Clears the area by writing size bytes from a zeroed buffer; PARAMDATA is neither required nor
// read.
CommandReply DeviceCommands::cleanMacroByAddr(const QVariantMap& members) {
    const std::optional<int> size = transferSize(members);
    if (!size) {
        return CommandReply::failure(failed("cleanMacroByAddr"));
    }
    const DeviceBuffer zeros{};
    return succeeded(write(members, zeros, *size))
               ? CommandReply::success(QStringLiteral("cleanMacroByAddr success!"))
               : CommandReply::failure(failed("cleanMacroByAddr"));
}

// Writes PARAMDATA only into an area that reads back all zero, and a successful write replies
// true. An occupied area is left as it is, and the reply is the PARAMADDRESS text exactly as
// given, such as "0x100". Without a handler the read counts as zeros, so the area looks free, but
// the write then fails.
CommandReply DeviceCommands::writeMacroByAddr(const QVariantMap& members) {
    const std::optional<int> size = transferSize(members);
    const std::optional<DeviceBuffer> data = size ? dataBuffer(members, *size) : std::nullopt;
    if (!data) {
        return CommandReply::failure(failed("writeMacroByAddr"));
    }
    DeviceBuffer current{};
    if (readFailed("writeMacroByAddr", read(members, current, *size))) {
        // What the area holds is unknown: writing could overwrite a macro.
        return CommandReply::failure(failed("writeMacroByAddr"));
    }
    if (!allZero(current)) {
        return CommandReply::success(members.value(QStringLiteral("PARAMADDRESS")).toString());
    }
    return succeeded(write(members, *data, *size))
               ? CommandReply::success(QStringLiteral("true"))
               : CommandReply::failure(failed("writeMacroByAddr"));
}

// Forwards to the handler's address read using the clamped address; the handler's read takes the
// buffer first, while its write takes the hardware id first.
std::optional<int> DeviceCommands::read(const QVariantMap& members, DeviceBuffer& buffer,
                                        int size) {
    return m_handler ? m_handler->read(buffer, hardwareId(members), size, address(members))
                     : std::nullopt;
}

// nullopt without a handler, which succeeded treats as failure.
std::optional<int> DeviceCommands::write(const QVariantMap& members, const DeviceBuffer& buffer,
                                         int size) {
    return m_handler ? m_handler->write(hardwareId(members), buffer, size, address(members))
                     : std::nullopt;
}
