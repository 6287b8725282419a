// The device commands' member reading: integers, hex numbers and byte lists from a page request,
// first directly, then through the device commands without a device behind them.
#include "commands/CommandDispatcher.h"
#include "commands/CommandTable.h"
#include "commands/DeviceCommands.h"
#include "device/DeviceMembers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <cstdlib>

namespace {

const CommandDispatcher& dispatcher() {
    static DeviceCommands commands(nullptr, [] { return QString(); });
    static const CommandDispatcher table = [] {
        CommandDispatcher d;
        registerCommandTable(d, commands);
        return d;
    }();
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);

    // The request's members as the commands see them.
    const QVariantMap members = QJsonDocument::fromJson(bytes).object().toVariantMap();
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        DeviceMembers::integer(it.value());
        DeviceMembers::hex(it.value());
    }
    const int count = DeviceMembers::integer(members.value(QStringLiteral("PARAMSIZE")));
    if (count >= 0 && count <= 2048) {
        if (const auto list =
                DeviceMembers::bytes(members.value(QStringLiteral("PARAMDATA")), count)) {
            if (list->size() != count) {
                std::abort();
            }
            const QString written = DeviceMembers::hexByteList(
                reinterpret_cast<const unsigned char*>(list->constData()), count);
            // Written bytes read back as themselves.
            const auto reread = DeviceMembers::bytes(written, count);
            if (!reread || *reread != *list) {
                std::abort();
            }
        }
    }

    // The raw text as one member.
    DeviceMembers::integer(text);
    DeviceMembers::hex(text);
    DeviceMembers::hexOfText(text);
    for (int n : {0, 1, 4, 64}) {
        if (const auto list = DeviceMembers::bytes(text, n)) {
            if (list->size() != n) {
                std::abort();
            }
        }
    }

    dispatcher().dispatchRequest(text);
    return 0;
}
