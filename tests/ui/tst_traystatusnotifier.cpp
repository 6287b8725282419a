// The tray icon where a desktop shows icons through a StatusNotifierWatcher on the session bus (KDE
// Plasma, GNOME with its AppIndicator extension, most wlroots panels): under weston, with a
// stand-in watcher on a private bus. The icon registers, shows its picture, brings the hidden
// window back when activated, and its menu's entries work as they do in an X11 tray.

#include "PrivateSessionBus.h"
#include "browser/ClientHandler.h"
#include "profiles/ProfileCache.h"
#include "ui/SystemTray.h"
#include "ui/zelk.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <memory>

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
// Each item is queried at this object path, on whatever service name the watcher recorded for it.
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The panel's side talks over a connection of its own: calls through the program's own session
// connection would never leave the process.
QDBusConnection bus() {
    // Naming the connection "panel" makes every bus() call reuse one connection, because
    // connectToBus returns the existing connection when that name is already open.
    return QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                         QStringLiteral("panel"));
}

// The tray answers on this thread, so the panel's calls wait with the event loop running.
QDBusMessage callAndWait(const QDBusMessage& call) {
    // A blocking call would stall the event loop the tray needs in order to answer. So the call is
    // sent asynchronously and polled every 10 ms, for at most 20 s. Callers judge the outcome only
    // by whether the reply is a ReplyMessage.
    QDBusPendingCall pending = bus().asyncCall(call);
    QDeadlineTimer deadline(20000);
    while (!pending.isFinished() && !deadline.hasExpired()) {
        QTest::qWait(10);
    }
    return pending.reply();
}

QStringList registeredItems() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kWatcher, QStringLiteral("/StatusNotifierWatcher"), kProperties, QStringLiteral("Get"));
    call << kWatcher << QStringLiteral("RegisteredStatusNotifierItems");
    // Properties.Get replies with one variant, so the first argument is unwrapped from
    // QDBusVariant to reach the string list.
    const QDBusMessage reply = callAndWait(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // An error or empty reply counts as no items, which newItem treats as nothing registered
        // yet.
        return {};
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toStringList();
}

QVariant itemProperty(const QString& service, const QString& name) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, kItemPath, kProperties, QStringLiteral("Get"));
    call << kItemInterface << name;
    const QDBusMessage reply = callAndWait(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // An invalid QVariant on failure makes the callers' string comparisons fail instead of
        // reading a missing argument.
        return {};
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// The sizes of the pictures in an IconPixmap value, a(iiay), whose bytes are width × height ARGB.
QList<QSize> pixmapSizes(const QVariant& value) {
    QList<QSize> sizes;
    // The variant holds a QDBusArgument that is still marshalled, so it is read field by field.
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
        // Pictures whose byte count differs from width × height × 4 are skipped; for example,
        // 16×16 needs 1024 bytes. The qsizetype cast makes the multiplication run in the wider
        // type.
        if (bytes.size() == qsizetype(width) * height * 4) {
            sizes.append(QSize(width, height));
        }
    }
    argument.endArray();
    return sizes;
}

// The entries of a dbusmenu layout, (ia{sv}av), by label, with their ids, depth first.
void collectEntries(const QDBusArgument& layout, QMap<QString, int>* entries) {
    int id = 0;
    QVariantMap properties;
    layout.beginStructure();
    layout >> id >> properties;
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        // Each child is a variant wrapping another (ia{sv}av) structure, so children are collected
        // before their parent's own label.
        collectEntries(child.variant().value<QDBusArgument>(), entries);
    }
    layout.endArray();
    layout.endStructure();
    const QString label = properties.value(QStringLiteral("label")).toString();
    // Entries without a label, such as the root, are skipped. With duplicate labels, the last one
    // inserted keeps its id.
    if (!label.isEmpty()) {
        entries->insert(label, id);
    }
}

QMap<QString, int> menuEntries(const QString& service, const QString& menuPath) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
    // Parent id 0 is the root, depth -1 asks for the whole tree, and an empty property list asks
    // for every property.
    call << 0 << -1 << QStringList();
    const QDBusMessage reply = callAndWait(call);
    QMap<QString, int> entries;
    // GetLayout replies with a revision and the layout; only the layout is walked.
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2) {
        collectEntries(reply.arguments().at(1).value<QDBusArgument>(), &entries);
    }
    return entries;
}

bool clickMenuEntry(const QString& service, const QString& menuPath, int id) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
    // Event(id, eventId, data, timestamp): a "clicked" event with an empty-string variant as data
    // and timestamp 0.
    call << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QString())) << 0u;
    return callAndWait(call).type() == QDBusMessage::ReplyMessage;
}

bool activate(const QString& service) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, kItemPath, kItemInterface,
                                                       QStringLiteral("Activate"));
    // Activate takes an x and y position.
    call << 10 << 10;
    return callAndWait(call).type() == QDBusMessage::ReplyMessage;
}

}  // namespace

class TrayStatusNotifierTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void itemRegistersWithItsPicture();
    void menuEntriesWork_data();
    void menuEntriesWork();
    void closeHidesToTrayAndActivateBringsTheWindowBack();

private:
    // The item the watcher recorded last, once it has registered after `before` items.
    QString newItem(int before);

    // Started in initTestCase and terminated in cleanupTestCase. Its output goes to the test's own
    // channels.
    QProcess m_watcher;
    // Used only by the window test, as the client's directory.
    QTemporaryDir m_appDir;
};

void TrayStatusNotifierTest::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    m_watcher.setProcessChannelMode(QProcess::ForwardedChannels);
    m_watcher.start(QStringLiteral(FAKE_SNI_WATCHER_PATH), {});
    QVERIFY(m_watcher.waitForStarted());
    // Polls until the watcher owns its name, so that the tray check after it sees a watcher.
    QTRY_VERIFY(bus().interface()->isServiceRegistered(kWatcher));
    QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
}

void TrayStatusNotifierTest::cleanupTestCase() {
    m_watcher.terminate();
    m_watcher.waitForFinished();
}

QString TrayStatusNotifierTest::newItem(int before) {
    QStringList items;
    QDeadlineTimer deadline(20000);
    // Re-reads the list every 20 ms until it holds more than `before` entries or 20 s pass. On
    // timeout it returns an empty string.
    while ((items = registeredItems()).size() <= before && !deadline.hasExpired()) {
        QTest::qWait(20);
    }
    return items.size() > before ? items.last() : QString();
}

void TrayStatusNotifierTest::itemRegistersWithItsPicture() {
    QWidget window;
    // Counted before the tray exists, so the item newItem waits for is the one this tray
    // registers.
    const int before = registeredItems().size();
    SystemTray tray(&window);
    const QString item = newItem(before);
    QVERIFY2(!item.isEmpty(), "the tray icon did not register with the watcher");

    QCOMPARE(itemProperty(item, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    QVERIFY(!itemProperty(item, QStringLiteral("Id")).toString().isEmpty());
    const QList<QSize> sizes = pixmapSizes(itemProperty(item, QStringLiteral("IconPixmap")));
    QVERIFY(!sizes.isEmpty());
    // The first picture must have a non-zero width and height.
    QVERIFY(!sizes.first().isEmpty());
}

void TrayStatusNotifierTest::menuEntriesWork_data() {
    QTest::addColumn<bool>("open");
    QTest::newRow("open") << true;
    QTest::newRow("exit") << false;
}

void TrayStatusNotifierTest::menuEntriesWork() {
    QFETCH(bool, open);
    QWidget window;
    const int before = registeredItems().size();
    SystemTray tray(&window);
    // The spies exist before any click, so the single signal a click emits is counted.
    QSignalSpy shows(&tray, &SystemTray::showWidget);
    QSignalSpy closes(&tray, &SystemTray::closeApp);
    const QString item = newItem(before);
    QVERIFY(!item.isEmpty());
    const QString menuPath =
        itemProperty(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    QVERIFY(!menuPath.isEmpty());

    // The labels are matched by their English text, as the menu shows them.
    const SystemTray::MenuTexts texts = SystemTray::menuTexts(QStringLiteral("en"), {});
    const QMap<QString, int> entries = menuEntries(item, menuPath);
    QVERIFY2(entries.contains(texts.open) && entries.contains(texts.exit),
             qPrintable(QStringList(entries.keys()).join(QLatin1Char(','))));
    QVERIFY(clickMenuEntry(item, menuPath, entries.value(open ? texts.open : texts.exit)));
    // Waits until exactly one of the two signals has fired, then checks which one matches the
    // clicked entry.
    QTRY_COMPARE(shows.count() + closes.count(), 1);
    QCOMPARE(shows.count(), open ? 1 : 0);
}

void TrayStatusNotifierTest::closeHidesToTrayAndActivateBringsTheWindowBack() {
    QVERIFY(m_appDir.isValid());
    ClientHandler client(QStringList(), m_appDir.path());
    ProfileCache profiles;
    zelk window(
        client, profiles, [](const QString&) { return QString(); }, nullptr);
    // Counted before setUpTray, so the window's own item is the one awaited.
    const int before = registeredItems().size();
    window.setUpTray();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString item = newItem(before);
    QVERIFY(!item.isEmpty());

    // Returns true here because a watcher is present and the window can be hidden.
    QVERIFY(window.hideToTray());
    QVERIFY(!window.isVisible());

    QVERIFY(activate(item));
    // Activation reaches the window through the event loop, so visibility is polled.
    QTRY_VERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
}

int main(int argc, char** argv) {
    // The tray finds its watcher on the session bus, which a process reads once: a bus of this
    // test's own is set before anything starts.
    PrivateSessionBus privateBus;
    // Exits before QApplication exists if the private bus cannot be started.
    if (!privateBus.startAsSessionBus()) {
        return 1;
    }
    QApplication application(argc, argv);
    TrayStatusNotifierTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_traystatusnotifier.moc"
