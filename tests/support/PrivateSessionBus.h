#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A session bus of the test's own (dbus-daemon), so that no test reaches the machine's bus. It
// activates nothing: what runs on it, the test started.
class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Starts the daemon and waits for its address; false with the reason in error().
    bool start();
    // The address to connect to, as DBUS_SESSION_BUS_ADDRESS takes it.
    QString address() const { return m_address; }
    QString error() const { return m_error; }
    // Sets DBUS_SESSION_BUS_ADDRESS for this process and the programs it starts; a process's
    // QDBusConnection::sessionBus() reads it once, at its first use.
    void exportAddress() const;
    // start() and exportAddress(), for a test's main() before its application exists; false with
    // the reason printed.
    bool startAsSessionBus();

    // Ends a program a test started for the bus: terminate, then kill.
    static void stop(QProcess& process);

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_error;
};
