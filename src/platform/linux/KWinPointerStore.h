#pragma once

#include "platform/linux/DesktopPointerStore.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>

// KDE Plasma's compositor applies pointer settings per input device, over D-Bus: the pointer
// acceleration goes to every pointing device it lists, and KWin keeps it for later sessions.
class KWinPointerStore final : public DesktopPointerStore {
public:
    explicit KWinPointerStore(QDBusConnection bus);

    // True only when there was a pointer and every pointer took the value.
    bool setPointerAcceleration(double acceleration) override;
    // The first pointer's acceleration.
    std::optional<double> pointerAcceleration() const override;

private:
    // The object paths of the pointing devices; nothing when KWin cannot be asked.
    std::optional<QStringList> pointerPaths() const;
    std::optional<QVariant> property(const QString& path, const QString& interface,
                                     const QString& name) const;

    QDBusConnection m_bus;
};
