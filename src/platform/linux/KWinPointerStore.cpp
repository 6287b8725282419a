#include "platform/linux/KWinPointerStore.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <utility>

namespace {

const QString kService = QStringLiteral("org.kde.KWin");
const QString kManagerPath = QStringLiteral("/org/kde/KWin/InputDevice");
const QString kManagerInterface = QStringLiteral("org.kde.KWin.InputDeviceManager");
const QString kDeviceInterface = QStringLiteral("org.kde.KWin.InputDevice");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kAcceleration = QStringLiteral("pointerAcceleration");
// KWin answers at once; a compositor that hangs must not hold the page's command for long.
constexpr int kCallTimeoutMs = 3000;

}  // namespace

KWinPointerStore::KWinPointerStore(QDBusConnection bus) : m_bus(std::move(bus)) {}

bool KWinPointerStore::setPointerAcceleration(double acceleration) {
    const std::optional<QStringList> paths = pointerPaths();
    if (!paths || paths->isEmpty()) {
        return false;
    }
    for (const QString& path : *paths) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, path, kPropertiesInterface,
                                                           QStringLiteral("Set"));
        call << kDeviceInterface << kAcceleration
             << QVariant::fromValue(QDBusVariant(acceleration));
        if (m_bus.call(call, QDBus::Block, kCallTimeoutMs).type() != QDBusMessage::ReplyMessage) {
            return false;
        }
    }
    return true;
}

std::optional<double> KWinPointerStore::pointerAcceleration() const {
    const std::optional<QStringList> paths = pointerPaths();
    if (!paths || paths->isEmpty()) {
        return std::nullopt;
    }
    const std::optional<QVariant> value = property(paths->first(), kDeviceInterface, kAcceleration);
    bool isNumber = false;
    const double acceleration = value ? value->toDouble(&isNumber) : 0.0;
    return isNumber ? std::optional<double>(acceleration) : std::nullopt;
}

std::optional<QStringList> KWinPointerStore::pointerPaths() const {
    const std::optional<QVariant> names =
        property(kManagerPath, kManagerInterface, QStringLiteral("devicesSysNames"));
    if (!names || !names->canConvert<QStringList>()) {
        return std::nullopt;
    }
    QStringList paths;
    const QStringList sysNames = names->toStringList();
    for (const QString& sysName : sysNames) {
        // A device that went away meanwhile, or one that cannot say, is no pointer to change.
        const QString path = kManagerPath + QLatin1Char('/') + sysName;
        const std::optional<QVariant> pointer =
            property(path, kDeviceInterface, QStringLiteral("pointer"));
        if (pointer && pointer->toBool()) {
            paths.append(path);
        }
    }
    return paths;
}

std::optional<QVariant> KWinPointerStore::property(const QString& path, const QString& interface,
                                                   const QString& name) const {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, path, kPropertiesInterface, QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}
