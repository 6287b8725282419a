// A stand-in for KDE Plasma's compositor on a test's own session bus: org.kde.KWin with the input
// device manager and one object per device given on the command line as SYSNAME=pointer or
// SYSNAME=keyboard. Every device has a writable pointerAcceleration, as KWin's have.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QObject>
#include <QStringList>
#include <cstdio>

// Exported over D-Bus through its properties; keyboard is always the opposite of pointer.
class FakeInputDevice : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.KWin.InputDevice")
    Q_PROPERTY(QString sysName READ sysName)
    Q_PROPERTY(bool pointer READ pointer)
    Q_PROPERTY(bool keyboard READ keyboard)
    Q_PROPERTY(double pointerAcceleration READ pointerAcceleration WRITE setPointerAcceleration)

public:
    FakeInputDevice(QString sysName, bool pointer, QObject* parent)
        : QObject(parent), m_sysName(std::move(sysName)), m_pointer(pointer) {}

    QString sysName() const { return m_sysName; }
    bool pointer() const { return m_pointer; }
    bool keyboard() const { return !m_pointer; }
    double pointerAcceleration() const { return m_acceleration; }
    // Any value is stored and read back as given, with no range check; the value starts at 0.0.
    void setPointerAcceleration(double acceleration) { m_acceleration = acceleration; }

private:
    QString m_sysName;
    bool m_pointer;
    double m_acceleration = 0.0;
};

class FakeInputDeviceManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.KWin.InputDeviceManager")
    Q_PROPERTY(QStringList devicesSysNames READ devicesSysNames)

public:
    explicit FakeInputDeviceManager(QStringList names) : m_names(std::move(names)) {}
    // The names appear in the order they were given on the command line.
    QStringList devicesSysNames() const { return m_names; }

private:
    QStringList m_names;
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "fakekwin: no session bus\n");
        return 1;
    }
    QStringList names;
    QList<FakeInputDevice*> devices;
    const QStringList arguments = application.arguments().mid(1);
    // The name is the text before the first '='. Only the exact text "pointer" after it makes a
    // pointer, so "event3=pointer" is a pointer, while "event4" or "event4=mouse" is a keyboard.
    for (const QString& argument : arguments) {
        const QString name = argument.section(QLatin1Char('='), 0, 0);
        const bool pointer = argument.section(QLatin1Char('='), 1) == QLatin1String("pointer");
        names.append(name);
        // Devices are owned by the application object, so they live as long as the event loop.
        devices.append(new FakeInputDevice(name, pointer, &application));
    }
    FakeInputDeviceManager manager(names);
    // pointerAcceleration is writable over the bus as a property, because properties are exported
    // with write access.
    constexpr auto kExport = QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSlots;
    bool registered =
        bus.registerObject(QStringLiteral("/org/kde/KWin/InputDevice"), &manager, kExport);
    // Once a registration fails, the && skips the rest, and the single error message below reports
    // the bus's last error.
    for (FakeInputDevice* device : devices) {
        registered = registered && bus.registerObject(QStringLiteral("/org/kde/KWin/InputDevice/") +
                                                          device->sysName(),
                                                      device, kExport);
    }
    // The name last: a client that sees it finds every object in place.
    if (!registered || !bus.registerService(QStringLiteral("org.kde.KWin"))) {
        std::fprintf(stderr, "fakekwin: cannot register: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    // Runs until the process is stopped; nothing in the code ends the loop.
    return application.exec();
}

#include "FakeKWin.moc"
