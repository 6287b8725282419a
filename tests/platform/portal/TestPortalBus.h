#pragma once

#include "PrivateSessionBus.h"

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

// A session bus of the test's own with the real xdg-desktop-portal on it, and the test backend
// for its GlobalShortcuts interface. The bus activates nothing: what runs on it, the test
// started.
class TestPortalBus {
public:
    enum class Portal {
        None,              // no portal on the bus at all
        WithoutShortcuts,  // a portal whose backends offer no GlobalShortcuts
        WithShortcuts,     // the portal with the test backend behind GlobalShortcuts
    };

    explicit TestPortalBus(Portal portal);
    ~TestPortalBus();
    TestPortalBus(const TestPortalBus&) = delete;
    TestPortalBus& operator=(const TestPortalBus&) = delete;

    // Starts the bus and what the portal kind needs; false with the reason in error().
    bool start();
    QString error() const { return m_error; }
    // As DBUS_SESSION_BUS_ADDRESS takes it.
    QString address() const { return m_bus.address(); }
    // A connection of this process to the bus.
    QDBusConnection connection() const;

    // Calls a method of the backend's control object (org.zelk.TestPortal); its first return
    // value, or an invalid variant when the call failed.
    QVariant control(const QString& method, const QVariantList& arguments = {}) const;

private:
    bool startProgram(QProcess& process, const QString& program, const QString& busName);

    Portal m_portal;
    QTemporaryDir m_dir;
    PrivateSessionBus m_bus;
    QProcess m_backend;
    QProcess m_frontend;
    QString m_connectionName;
    QString m_error;
};
