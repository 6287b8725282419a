// Pointer settings on a Wayland desktop, where the program cannot reach the pointer itself: GNOME
// through its settings (a keyfile of the test's own, read back by the gsettings tool), KDE Plasma
// through KWin's input devices on a private session bus (a stand-in KWin), and nothing elsewhere.

#include "PrivateSessionBus.h"
#include "platform/MouseSettings.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

namespace {

// The GSettings schema of the mouse keys; both gsettings helpers pass it, and keyfileValue looks
// for the same name, with slashes for dots, as its group header.
const QString kMouseSchema = QStringLiteral("org.gnome.desktop.peripherals.mouse");
const QString kKWin = QStringLiteral("org.kde.KWin");
// Device names of the KWin that startKWin runs: event3 is given as a pointer and event5 as a
// keyboard, and kwinAcceleration puts these names at the end of the D-Bus object path it asks.
const QString kPointer = QStringLiteral("event3");
const QString kKeyboard = QStringLiteral("event5");

// What `gsettings get` prints for a mouse key, or why it failed.
QString gsettingsGet(const QString& key) {
    QProcess gsettings;
    gsettings.start(QStringLiteral("gsettings"), {QStringLiteral("get"), kMouseSchema, key});
    // A failed run returns its error text instead of a value, so the comparisons that use it print
    // why; waitForFinished gives up after Qt's default 30 seconds.
    if (!gsettings.waitForFinished() || gsettings.exitCode() != 0) {
        return QStringLiteral("gsettings failed: ") + gsettings.readAllStandardError();
    }
    return QString::fromUtf8(gsettings.readAllStandardOutput()).trimmed();
}

// Writes a mouse key the way another program would, through the gsettings tool; value is GVariant
// text, so "-0.5" is a double, and the result is true only if the tool exited with 0.
bool gsettingsSet(const QString& key, const QString& value) {
    QProcess gsettings;
    gsettings.start(QStringLiteral("gsettings"), {QStringLiteral("set"), kMouseSchema, key, value});
    return gsettings.waitForFinished() && gsettings.exitCode() == 0;
}

// The value of a mouse key in GSettings' keyfile, as the file holds it.
QString keyfileValue(const QString& key) {
    // main points XDG_CONFIG_HOME at this test's temporary directory and picks the keyfile
    // backend, so this is the file that backend writes.
    QFile file(qEnvironmentVariable("XDG_CONFIG_HOME") +
               QStringLiteral("/glib-2.0/settings/keyfile"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return QStringLiteral("no keyfile: ") + file.errorString();
    }
    bool inMouseGroup = false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // Each group header switches the search on only for the mouse group, so a key of the same
        // name in another group is never matched.
        if (line.startsWith(QLatin1Char('['))) {
            inMouseGroup = line == QStringLiteral("[org/gnome/desktop/peripherals/mouse]");
        } else if (inMouseGroup && line.startsWith(key + QLatin1Char('='))) {
            return line.mid(key.size() + 1).trimmed();
        }
    }
    // Failures come back as text that is not a number, so near() rejects them and QVERIFY2 prints
    // them.
    return QStringLiteral("no %1 in the keyfile").arg(key);
}

// True only for text that parses as a number within 1e-9 of expected, so error text never counts
// as a match.
bool near(const QString& text, double expected) {
    bool isNumber = false;
    const double value = text.toDouble(&isNumber);
    return isNumber && std::abs(value - expected) < 1e-9;
}

// Asks org.freedesktop.DBus.Properties.Get for pointerAcceleration on
// /org/kde/KWin/InputDevice/<device>; an error reply or a reply with no arguments gives nullopt,
// otherwise the first argument is a variant wrapping the value.
std::optional<double> kwinAcceleration(const QString& device) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kKWin, QStringLiteral("/org/kde/KWin/InputDevice/") + device,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.kde.KWin.InputDevice") << QStringLiteral("pointerAcceleration");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toDouble();
}

}  // namespace

// The slots run against real processes: the gsettings tool on the keyfile, and for KDE rows a
// separate KWin whose D-Bus name startKWin waits for and stopKWin waits to see gone.
class DesktopMouseSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void gnomeSpeed_data();
    void gnomeSpeed();
    void gnomeSpeedReadsWhatAnotherProgramSet();
    void gnomeDoubleClick();
    void kwinSpeedChangesOnlyPointers_data();
    void kwinSpeedChangesOnlyPointers();
    void kwinSpeedFailsWithoutKWin();
    void otherWaylandDesktopsTakeNoSpeed_data();
    void otherWaylandDesktopsTakeNoSpeed();

private:
    bool startKWin();
    void stopKWin();

    // Only the KWin rows start it; cleanup stops it after every row, so the next row starts
    // without org.kde.KWin on the bus.
    QProcess m_kwin;
};

void DesktopMouseSettingsTest::initTestCase() {
    // The checks need a Wayland session, a session bus, and a keyfile still at GNOME's default
    // speed 0.0, which a fresh config directory gives.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QCOMPARE(gsettingsGet(QStringLiteral("speed")), QStringLiteral("0.0"));
}

void DesktopMouseSettingsTest::cleanup() {
    // Runs after every row, so a KWin or a desktop name from one row never carries into the next.
    stopKWin();
    qunsetenv("XDG_CURRENT_DESKTOP");
}

bool DesktopMouseSettingsTest::startKWin() {
    // Forwarding its error channel puts the process's error output beside the test's own, where a
    // failed start can be read.
    m_kwin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_kwin.start(QStringLiteral(FAKE_KWIN_PATH),
                 {kPointer + QStringLiteral("=pointer"), kKeyboard + QStringLiteral("=keyboard")});
    if (!m_kwin.waitForStarted()) {
        return false;
    }
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    QDeadlineTimer deadline(20000);
    // Polls every 20 ms for the D-Bus name, for at most 20 seconds, and stops early if the process
    // has exited; the result is whether the name is there at the end.
    while (!bus->isServiceRegistered(kKWin) && !deadline.hasExpired() &&
           m_kwin.state() == QProcess::Running) {
        QTest::qWait(20);
    }
    return bus->isServiceRegistered(kKWin);
}

void DesktopMouseSettingsTest::stopKWin() {
    // With no KWin started the process is left alone, but the name check below still runs.
    if (m_kwin.state() != QProcess::NotRunning) {
        m_kwin.terminate();
        QVERIFY(m_kwin.waitForFinished());
    }
    // QTRY_VERIFY keeps processing events until the bus has dropped the name, so the next row
    // cannot meet the old one.
    QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kKWin));
}

void DesktopMouseSettingsTest::gnomeSpeed_data() {
    QTest::addColumn<QByteArray>("desktop");
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<double>("stored");
    // Each row starts from the speed 7 (-1/3).
    QTest::newRow("slowest") << QByteArray("GNOME") << 1 << true << -1.0;
    QTest::newRow("middle is GNOME's default") << QByteArray("GNOME") << 10 << true << 0.0;
    QTest::newRow("above the middle") << QByteArray("GNOME") << 15 << true << 0.5;
    QTest::newRow("fastest") << QByteArray("GNOME") << 20 << true << 1.0;
    // The test expects a colon-separated list that contains GNOME to be handled as GNOME.
    QTest::newRow("GNOME flavour") << QByteArray("ubuntu:GNOME") << 12 << true << 0.2;
    // Refused speeds must leave both the keyfile and speed() at the starting 7, stored as −1/3.
    QTest::newRow("zero is refused") << QByteArray("GNOME") << 0 << false << -1.0 / 3;
    QTest::newRow("past the fastest is refused") << QByteArray("GNOME") << 21 << false << -1.0 / 3;
}

void DesktopMouseSettingsTest::gnomeSpeed() {
    QFETCH(QByteArray, desktop);
    QFETCH(int, speed);
    QFETCH(bool, applied);
    QFETCH(double, stored);
    // The desktop is named before the object is created; cleanup clears it after the row.
    qputenv("XDG_CURRENT_DESKTOP", desktop);
    auto mouse = MouseSettings::create();
    // The shared starting point gives refused rows a known value to compare with.
    QVERIFY(mouse->setSpeed(7));

    QCOMPARE(mouse->setSpeed(speed), applied);
    // The value is checked both as gsettings reads it and as the file holds it, so a value that
    // never reached the file would fail.
    const QString read = gsettingsGet(QStringLiteral("speed"));
    QVERIFY2(near(read, stored), qPrintable(read));
    const QString inFile = keyfileValue(QStringLiteral("speed"));
    QVERIFY2(near(inFile, stored), qPrintable(inFile));
    QCOMPARE(mouse->speed(), std::optional<int>(applied ? speed : 7));
}

void DesktopMouseSettingsTest::gnomeSpeedReadsWhatAnotherProgramSet() {
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    // The keyfile backend learns of another program's write through a file monitor, which needs
    // the event loop; GNOME's own backend reads the shared database directly.
    QVERIFY(gsettingsSet(QStringLiteral("speed"), QStringLiteral("-0.5")));
    // On the same scale −0.5 is 10 + 9 × −0.5 = 5.5 and 0.73 is 10 + 10 × 0.73 = 17.3, expected as
    // 6 and 17; QTRY_COMPARE creates a new object on every try.
    QTRY_COMPARE(MouseSettings::create()->speed(), std::optional<int>(6));
    QVERIFY(gsettingsSet(QStringLiteral("speed"), QStringLiteral("0.73")));
    QTRY_COMPARE(MouseSettings::create()->speed(), std::optional<int>(17));
}

void DesktopMouseSettingsTest::gnomeDoubleClick() {
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    auto mouse = MouseSettings::create();
    // The interval must reach both the GNOME key and Qt's style hints; the refused 0 must leave
    // the key at 730.
    QVERIFY(mouse->setDoubleClickInterval(730));
    QCOMPARE(gsettingsGet(QStringLiteral("double-click")), QStringLiteral("730"));
    QCOMPARE(QGuiApplication::styleHints()->mouseDoubleClickInterval(), 730);
    QVERIFY(!mouse->setDoubleClickInterval(0));
    QCOMPARE(gsettingsGet(QStringLiteral("double-click")), QStringLiteral("730"));
}

void DesktopMouseSettingsTest::kwinSpeedChangesOnlyPointers_data() {
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<double>("acceleration");
    // Each row starts from the speed 7 (-1/3).
    QTest::newRow("slowest") << 1 << true << -1.0;
    QTest::newRow("middle") << 10 << true << 0.0;
    QTest::newRow("fastest") << 20 << true << 1.0;
    QTest::newRow("past the fastest is refused") << 21 << false << -1.0 / 3;
}

void DesktopMouseSettingsTest::kwinSpeedChangesOnlyPointers() {
    QFETCH(int, speed);
    QFETCH(bool, applied);
    QFETCH(double, acceleration);
    // KWin must be on the bus before the desktop is named and the object created.
    QVERIFY(startKWin());
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    auto mouse = MouseSettings::create();
    QVERIFY(mouse->setSpeed(7));

    QCOMPARE(mouse->setSpeed(speed), applied);
    const std::optional<double> pointer = kwinAcceleration(kPointer);
    QVERIFY(pointer);
    QVERIFY2(std::abs(*pointer - acceleration) < 1e-9, qPrintable(QString::number(*pointer)));
    // The keyboard device must keep 0.0, the value an untouched pointer also reports in
    // otherWaylandDesktopsTakeNoSpeed, so only pointers change.
    QCOMPARE(kwinAcceleration(kKeyboard), std::optional<double>(0.0));
    QCOMPARE(mouse->speed(), std::optional<int>(applied ? speed : 7));
}

void DesktopMouseSettingsTest::kwinSpeedFailsWithoutKWin() {
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    auto mouse = MouseSettings::create();
    // With no KWin on the bus the speed can be neither set nor read.
    QVERIFY(!mouse->setSpeed(12));
    QCOMPARE(mouse->speed(), std::nullopt);
    // The program's own double-click time still follows.
    QVERIFY(mouse->setDoubleClickInterval(410));
    QCOMPARE(QGuiApplication::styleHints()->mouseDoubleClickInterval(), 410);
}

void DesktopMouseSettingsTest::otherWaylandDesktopsTakeNoSpeed_data() {
    QTest::addColumn<QByteArray>("desktop");
    QTest::newRow("wlroots compositor") << QByteArray("sway");
    QTest::newRow("no desktop named") << QByteArray();
}

void DesktopMouseSettingsTest::otherWaylandDesktopsTakeNoSpeed() {
    QFETCH(QByteArray, desktop);
    // Even with a KWin on the bus: only KDE Plasma's own session is asked.
    QVERIFY(startKWin());
    // The empty row leaves XDG_CURRENT_DESKTOP unset, as main and cleanup leave it.
    if (!desktop.isEmpty()) {
        qputenv("XDG_CURRENT_DESKTOP", desktop);
    }
    // Read before the object exists, so the last check shows GNOME's key untouched.
    const QString gnomeBefore = gsettingsGet(QStringLiteral("speed"));
    auto mouse = MouseSettings::create();
    QVERIFY(!mouse->setSpeed(15));
    QCOMPARE(mouse->speed(), std::nullopt);
    // The pointer keeps 0.0, so KWin was not written to either.
    QCOMPARE(kwinAcceleration(kPointer), std::optional<double>(0.0));
    QCOMPARE(gsettingsGet(QStringLiteral("speed")), gnomeBefore);
}

int main(int argc, char** argv) {
    // GSettings writes to a keyfile of this test's own, and D-Bus goes to a bus of its own; both
    // are read once per process, so they are set before anything starts.
    QTemporaryDir configHome;
    // No test runs when the directory cannot be made.
    if (!configHome.isValid()) {
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    qputenv("GSETTINGS_BACKEND", "keyfile");
    qunsetenv("XDG_CURRENT_DESKTOP");
    // Created before QGuiApplication, so as locals are destroyed in reverse order the bus outlives
    // the application and the test object, and configHome is removed last, after qExec returns.
    PrivateSessionBus bus;
    if (!bus.startAsSessionBus()) {
        return 1;
    }
    QGuiApplication application(argc, argv);
    DesktopMouseSettingsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktopmousesettings.moc"
