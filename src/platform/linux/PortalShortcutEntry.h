#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// One shortcut as the desktop portal's GlobalShortcuts interface passes it: "(sa{sv})", an id and
// its properties (description, preferred_trigger, trigger_description).
struct PortalShortcutEntry {
    QString id;
    QVariantMap properties;
};
using PortalShortcutList = QList<PortalShortcutEntry>;

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcutEntry& entry);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcutEntry& entry);

Q_DECLARE_METATYPE(PortalShortcutEntry)
Q_DECLARE_METATYPE(PortalShortcutList)

// Makes the two types known to QtDBus; safe to call more than once.
void registerPortalShortcutTypes();
// The list in a reply's results map, which QtDBus hands over still marshalled.
PortalShortcutList portalShortcutsFrom(const QVariant& value);
