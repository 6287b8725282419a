// A desktop-portal backend for tests: implements org.freedesktop.impl.portal.GlobalShortcuts for
// the real xdg-desktop-portal, and takes orders from the test on /control (org.zelk.TestPortal):
// how to answer the next binds, and which shortcut to activate.

#include "platform/linux/PortalShortcutEntry.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <cstdio>
#include <map>

namespace {

// Every signal the backend emits carries this path and interface, which are also where main
// exports the backend, so signals come from the same object that answers the calls.
const QString kImplPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kImplInterface = QStringLiteral("org.freedesktop.impl.portal.GlobalShortcuts");

// The shortcuts last bound for one session, with their properties already cut down by
// boundResults. Sessions are keyed by session object path in GlobalShortcutsBackend::sessions.
struct Session {
    PortalShortcutList bound;
};

// The portal's view of one session object, so the frontend can close it.
class ImplSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.Session")
    Q_PROPERTY(uint version READ version)
public:
    // The sessions map is not owned here: it is the backend's member, and CreateSession passes the
    // backend as parent.
    ImplSession(std::map<QString, Session>* sessions, const QString& path, QObject* parent)
        : QObject(parent), m_sessions(sessions), m_path(path) {}
    uint version() const { return 1; }

public slots:
    // Erasing the entry means sessionHolding no longer finds this session's shortcuts and
    // OpenSessions drops by one. deleteLater rather than delete because this slot is still running
    // inside the D-Bus call that invoked it.
    void Close() {
        m_sessions->erase(m_path);
        QDBusConnection::sessionBus().unregisterObject(m_path);
        deleteLater();
    }

private:
    std::map<QString, Session>* m_sessions;
    QString m_path;
};

// Exported at kImplPath by main, so the frontend forwards GlobalShortcuts calls here. Its public
// fields and helpers are what Control reads and drives for the test.
class GlobalShortcutsBackend : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
public:
    explicit GlobalShortcutsBackend(QObject* parent) : QObject(parent) {}
    uint version() const { return 1; }

    // "bind" answers with the shortcuts bound, "dismiss" as a user who closed the dialog,
    // "hold" keeps the answer until releaseHeld().
    QString bindAnswer = QStringLiteral("bind");
    // The preferred_trigger of every shortcut in every BindShortcuts call, in arrival order. It is
    // filled before bindAnswer is looked at, so dismissed and held binds are recorded too, and it
    // is never cleared.
    QStringList boundTriggers;
    // One entry per session path. CreateSession adds it and ImplSession::Close erases it.
    std::map<QString, Session> sessions;

    // Answers each held call in arrival order with response 0. Argument 1 of a BindShortcuts call
    // is the session handle. The session's shortcuts are recorded only here, inside boundResults,
    // so a held bind cannot be activated or forgotten until it is released.
    void releaseHeld() {
        const QList<QPair<QDBusMessage, PortalShortcutList>> held = m_held;
        m_held.clear();
        for (const auto& [message, shortcuts] : held) {
            QDBusMessage reply = message.createReply();
            reply << uint(0) << boundResults(message.arguments().at(1), shortcuts);
            QDBusConnection::sessionBus().send(reply);
        }
    }

    // The session that bound id last; empty when none has.
    QString sessionHolding(const QString& id) const {
        // found is overwritten on every match, so when several sessions hold id the result is the
        // one whose path sorts last in the std::map.
        QString found;
        for (const auto& [path, session] : sessions) {
            for (const PortalShortcutEntry& entry : session.bound) {
                if (entry.id == id) {
                    found = path;
                }
            }
        }
        return found;
    }

    // The arguments are session path, shortcut id, the current time in milliseconds since the
    // epoch, and an empty options map. The result is false when no session holds id or the send
    // fails.
    bool emitActivation(const QString& signal, const QString& id) {
        const QString session = sessionHolding(id);
        if (session.isEmpty()) {
            return false;
        }
        QDBusMessage message = QDBusMessage::createSignal(kImplPath, kImplInterface, signal);
        message << QVariant::fromValue(QDBusObjectPath(session)) << id
                << qulonglong(QDateTime::currentMSecsSinceEpoch()) << QVariantMap();
        return QDBusConnection::sessionBus().send(message);
    }

    // As a user who removed the key in the desktop's settings.
    bool forget(const QString& id) {
        // Only the session that sessionHolding picks is changed. Other sessions that also bound id
        // keep it.
        const QString path = sessionHolding(id);
        if (path.isEmpty()) {
            return false;
        }
        // operator[] cannot add an entry here, because sessionHolding has just found this path in
        // the map.
        PortalShortcutList& bound = sessions[path].bound;
        // erase returns the next iterator, so the loop only steps forward itself when it keeps an
        // entry. That way it removes every entry with this id.
        for (auto it = bound.begin(); it != bound.end();) {
            it = it->id == id ? bound.erase(it) : it + 1;
        }
        QDBusMessage message = QDBusMessage::createSignal(kImplPath, kImplInterface,
                                                          QStringLiteral("ShortcutsChanged"));
        message << QVariant::fromValue(QDBusObjectPath(path)) << QVariant::fromValue(bound);
        return QDBusConnection::sessionBus().send(message);
    }

public slots:
    // Any existing Session at the same path is replaced by an empty one. A return of 0 is the
    // portal's success response.
    uint CreateSession(const QDBusObjectPath& handle, const QDBusObjectPath& sessionHandle,
                       const QString& appId, const QVariantMap& options, QVariantMap& results) {
        Q_UNUSED(handle);
        Q_UNUSED(appId);
        Q_UNUSED(options);
        const QString path = sessionHandle.path();
        sessions[path] = Session{};
        auto* session = new ImplSession(&sessions, path, this);
        QDBusConnection::sessionBus().registerObject(
            path, session, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
        results.insert(QStringLiteral("session_handle"), path);
        return 0;
    }

    // The return value is the portal response code. 1 acts as a user who cancelled. Any bindAnswer
    // other than "dismiss" or "hold" behaves like "bind".
    uint BindShortcuts(const QDBusObjectPath& handle, const QDBusObjectPath& sessionHandle,
                       const PortalShortcutList& shortcuts, const QString& parentWindow,
                       const QVariantMap& options, QVariantMap& results) {
        Q_UNUSED(handle);
        Q_UNUSED(parentWindow);
        Q_UNUSED(options);
        for (const PortalShortcutEntry& entry : shortcuts) {
            boundTriggers << entry.properties.value(QStringLiteral("preferred_trigger")).toString();
        }
        if (bindAnswer == QLatin1String("dismiss")) {
            return 1;
        }
        if (bindAnswer == QLatin1String("hold")) {
            // setDelayedReply makes Qt discard the returned value and results. The stored message
            // is answered later by releaseHeld.
            setDelayedReply(true);
            m_held.append({message(), shortcuts});
            return 0;
        }
        // With "bind" the session's shortcuts are recorded at once, so Activate and Forget can
        // find them straight away.
        results = boundResults(QVariant::fromValue(sessionHandle), shortcuts);
        return 0;
    }

    uint ListShortcuts(const QDBusObjectPath& handle, const QDBusObjectPath& sessionHandle,
                       QVariantMap& results) {
        Q_UNUSED(handle);
        // An unknown or closed session gets an empty list and response 0, not an error.
        const auto it = sessions.find(sessionHandle.path());
        const PortalShortcutList bound =
            it == sessions.end() ? PortalShortcutList() : it->second.bound;
        results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(bound));
        return 0;
    }

private:
    // Records the binding and gives the results map the portal passes on.
    QVariantMap boundResults(const QVariant& sessionHandle, PortalShortcutList shortcuts) {
        // shortcuts is taken by value, so this rewrite never touches the caller's list. Only
        // description and trigger_description are kept, and the latter copies preferred_trigger,
        // as if the desktop granted each trigger exactly as asked.
        for (PortalShortcutEntry& entry : shortcuts) {
            entry.properties = {{QStringLiteral("description"),
                                 entry.properties.value(QStringLiteral("description"))},
                                {QStringLiteral("trigger_description"),
                                 entry.properties.value(QStringLiteral("preferred_trigger"))}};
        }
        // Both callers pass the handle wrapped in a QVariant. If the session was closed while its
        // bind was held, nothing is recorded, but the reply still lists the shortcuts.
        const QString path = sessionHandle.value<QDBusObjectPath>().path();
        const auto it = sessions.find(path);
        if (it != sessions.end()) {
            it->second.bound = shortcuts;
        }
        return {{QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts)}};
    }

    // Each held BindShortcuts call with the shortcuts it asked for, in arrival order.
    QList<QPair<QDBusMessage, PortalShortcutList>> m_held;
};

// Exported at /control under the test's own interface. Each slot forwards to the backend so the
// test can steer answers and trigger events.
class Control : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.zelk.TestPortal")
public:
    Control(GlobalShortcutsBackend* backend, QObject* parent)
        : QObject(parent), m_backend(backend) {}

public slots:
    void SetBindAnswer(const QString& answer) { m_backend->bindAnswer = answer; }
    void ReleaseHeld() { m_backend->releaseHeld(); }
    // Sends a press followed by a release. Because of &&, Deactivated is sent only if Activated
    // was sent, and the result is false when no session holds id.
    bool Activate(const QString& id) {
        return m_backend->emitActivation(QStringLiteral("Activated"), id) &&
               m_backend->emitActivation(QStringLiteral("Deactivated"), id);
    }
    bool Forget(const QString& id) { return m_backend->forget(id); }
    QStringList BoundTriggers() const { return m_backend->boundTriggers; }
    // The number of sessions created and not yet closed.
    int OpenSessions() const { return int(m_backend->sessions.size()); }

private:
    GlobalShortcutsBackend* m_backend;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Runs before any object is exported, so it is done before the first call can arrive.
    registerPortalShortcutTypes();
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto* backend = new GlobalShortcutsBackend(&app);
    auto* control = new Control(backend, &app);
    // Both exports must succeed. Because of &&, /control is not exported if the backend's export
    // fails.
    const bool exported =
        bus.registerObject(
            kImplPath, backend,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) &&
        bus.registerObject(QStringLiteral("/control"), control, QDBusConnection::ExportAllSlots);
    // The name last: whoever waits for it finds everything in place.
    if (!exported || !bus.registerService(QStringLiteral("org.zelk.TestPortal"))) {
        // The process exits with 1, and a waiting starter then sees it stop before the name ever
        // appears.
        std::fprintf(stderr, "test portal: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    return app.exec();
}

#include "TestPortalBackend.moc"
