/*
 * Runs a private session bus and, unless the portal kind is None, starts the test portal backend
 * and the real xdg-desktop-portal on it. start works in a fixed order: temporary folder, bus, this
 * process's connection, the portal description file, the backend, then the frontend. The backend's
 * name is therefore already on the bus when the frontend comes up. The first failing step stops
 * start, and its reason is kept for error(). connection and control share one named connection,
 * which the destructor closes before stopping the programs.
 */
#include "TestPortalBus.h"

#include "TestFiles.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QUuid>

namespace {

// How long startProgram waits for a program to take its bus name: 20 seconds.
constexpr int kStartMs = 20000;

}  // namespace

// A fresh UUID per instance, so two TestPortalBus objects never share a Qt connection of the same
// name.
TestPortalBus::TestPortalBus(Portal portal)
    : m_portal(portal), m_connectionName(QUuid::createUuid().toString(QUuid::Id128)) {}

// The frontend is stopped before the backend, the reverse of the order start uses.
TestPortalBus::~TestPortalBus() {
    QDBusConnection::disconnectFromBus(m_connectionName);
    PrivateSessionBus::stop(m_frontend);
    PrivateSessionBus::stop(m_backend);
}

bool TestPortalBus::start() {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    if (!m_bus.start()) {
        m_error = m_bus.error();
        return false;
    }
    // This first call opens the named connection. Later calls to connection() get the same one
    // back.
    if (!connection().isConnected()) {
        m_error = QStringLiteral("the private bus takes no connection at ") + m_bus.address();
        return false;
    }
    if (m_portal == Portal::None) {
        return true;
    }
    const QString portals = m_dir.filePath(QStringLiteral("portals"));
    // WithoutShortcuts still installs a portal, but one that only lists Inhibit, so nothing on the
    // bus serves GlobalShortcuts.
    const QByteArray interfaces = m_portal == Portal::WithShortcuts
                                      ? "org.freedesktop.impl.portal.GlobalShortcuts"
                                      : "org.freedesktop.impl.portal.Inhibit";
    // UseIn must match the XDG_CURRENT_DESKTOP that startProgram sets, or the portal would not
    // pick this description.
    if (!QDir().mkpath(portals) ||
        !writeFile(portals + QStringLiteral("/zelktest.portal"),
                   "[portal]\nDBusName=org.zelk.TestPortal\nInterfaces=" + interfaces +
                       "\nUseIn=zelktest\n")) {
        m_error = QStringLiteral("cannot write the portal description");
        return false;
    }
    return startProgram(m_backend, QStringLiteral(TEST_PORTAL_BACKEND_PATH),
                        QStringLiteral("org.zelk.TestPortal")) &&
           startProgram(m_frontend, QStringLiteral("/usr/libexec/xdg-desktop-portal"),
                        QStringLiteral("org.freedesktop.portal.Desktop"));
}

QDBusConnection TestPortalBus::connection() const {
    return QDBusConnection::connectToBus(m_bus.address(), m_connectionName);
}

QVariant TestPortalBus::control(const QString& method, const QVariantList& arguments) const {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.zelk.TestPortal"), QStringLiteral("/control"),
        QStringLiteral("org.zelk.TestPortal"), method);
    call.setArguments(arguments);
    // The call blocks for up to 10 seconds. An error reply or a timeout gives an invalid QVariant.
    // A method with no return value, such as SetBindAnswer, gives true, so callers can always test
    // for validity.
    const QDBusMessage reply = connection().call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return QVariant();
    }
    return reply.arguments().isEmpty() ? QVariant(true) : reply.arguments().constFirst();
}

bool TestPortalBus::startProgram(QProcess& process, const QString& program,
                                 const QString& busName) {
    // Each program inherits this process's environment, but on the private bus, with the portal
    // folder written by start and the matching desktop name.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    environment.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"),
                       m_dir.filePath(QStringLiteral("portals")));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("zelktest"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, {});
    if (!process.waitForStarted()) {
        m_error = program + QStringLiteral(" did not start: ") + process.errorString();
        return false;
    }
    // The name is taken once the program is ready for calls.
    const QDeadlineTimer deadline(kStartMs);
    QDBusConnectionInterface* bus = connection().interface();
    // Polls every 20 ms. It gives up early once the program has exited, instead of waiting out the
    // whole deadline.
    while (!bus->isServiceRegistered(busName)) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning) {
            m_error = program + QStringLiteral(" never took ") + busName;
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}
