// The Wayland hot keys against the real xdg-desktop-portal on a bus of the test's own, with the
// test backend behind its GlobalShortcuts interface.

#include "platform/linux/PortalGlobalShortcut.h"
#include "portal/TestPortalBus.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

const QKeySequence kCtrlAltH(Qt::CTRL | Qt::ALT | Qt::Key_H);
const QKeySequence kCtrlAltJ(Qt::CTRL | Qt::ALT | Qt::Key_J);
// Long enough for a busy host; a test that needs the wait to run out uses a short one.
constexpr int kAnswerWaitMs = 10000;
// Used where the backend holds its bind answer: setShortcut gives up after this wait, and the
// answer, released later, must still arrive.
constexpr int kShortAnswerWaitMs = 300;

}  // namespace

// Shares one backend bus across its tests, so the backend's list of bound triggers and its open
// sessions grow from test to test. Tests therefore compare against a list or count taken at their
// start rather than against absolute values.
class PortalGlobalShortcutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void triggerText_data();
    void triggerText();
    void aBoundKeyIsRegistered();
    void aDismissedBindingIsNotRegistered();
    void withoutThePortalNothingRegisters_data();
    void withoutThePortalNothingRegisters();
    void aKeyThatTypesNeverReachesThePortal();
    void activationFromThePortalActivatesOnce();
    void aNewKeyRebindsInANewSession();
    void suspensionIgnoresTheKeyAndKeepsTheBinding();
    void aLateAnswerIsReported();
    void aKeyTheDesktopDropsIsNoLongerRegistered();

private:
    // Every shortcut is described with the id showConf, which the Activate and Forget control
    // calls name to reach its binding. The wait bounds how long setShortcut blocks for the
    // desktop's answer.
    std::unique_ptr<PortalGlobalShortcut> newShortcut(int answerWaitMs = kAnswerWaitMs) {
        auto shortcut =
            std::make_unique<PortalGlobalShortcut>(m_bus->connection(), nullptr, answerWaitMs);
        shortcut->describe(QStringLiteral("showConf"), QStringLiteral("Show or hide the popup"));
        return shortcut;
    }
    // Every trigger the backend was asked to bind since the bus started, in order, including those
    // from earlier tests.
    QStringList boundTriggers() const {
        return m_bus->control(QStringLiteral("BoundTriggers")).toStringList();
    }

    std::unique_ptr<TestPortalBus> m_bus;
};

void PortalGlobalShortcutTest::initTestCase() {
    m_bus = std::make_unique<TestPortalBus>(TestPortalBus::Portal::WithShortcuts);
    QVERIFY2(m_bus->start(), qPrintable(m_bus->error()));
}

// Resets the answer to bind before each test, since aDismissedBindingIsNotRegistered and
// aLateAnswerIsReported switch it to dismiss or hold and the bus outlives them.
void PortalGlobalShortcutTest::init() {
    QVERIFY(m_bus->control(QStringLiteral("SetBindAnswer"), {QStringLiteral("bind")}).isValid());
}

// Modifiers come upper-case in the order CTRL, ALT, SHIFT, LOGO, with Meta named LOGO, and then
// the key. A letter is written lower-case and other keys by name, such as F9 or Page_Down. A
// sequence that is not exactly one chord with a real key yields an empty trigger.
void PortalGlobalShortcutTest::triggerText_data() {
    QTest::addColumn<QKeySequence>("sequence");
    QTest::addColumn<QString>("trigger");

    QTest::newRow("letter with Ctrl+Alt") << kCtrlAltH << "CTRL+ALT+h";
    QTest::newRow("every modifier")
        << QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::META | Qt::Key_K)
        << "CTRL+ALT+SHIFT+LOGO+k";
    QTest::newRow("digit with Super") << QKeySequence(Qt::META | Qt::Key_5) << "LOGO+5";
    QTest::newRow("function key alone") << QKeySequence(Qt::Key_F9) << "F9";
    QTest::newRow("named key") << QKeySequence(Qt::CTRL | Qt::Key_PageDown) << "CTRL+Page_Down";
    QTest::newRow("two chords have no trigger")
        << QKeySequence(Qt::CTRL | Qt::Key_A, Qt::CTRL | Qt::Key_B) << "";
    QTest::newRow("empty sequence") << QKeySequence() << "";
    // Ctrl+Control is a modifier pressed with itself, with no other key to bind.
    QTest::newRow("modifier alone") << QKeySequence(Qt::CTRL | Qt::Key_Control) << "";
}

void PortalGlobalShortcutTest::triggerText() {
    QFETCH(QKeySequence, sequence);
    QFETCH(QString, trigger);
    QCOMPARE(PortalGlobalShortcut::triggerFor(sequence), trigger);
}

void PortalGlobalShortcutTest::aBoundKeyIsRegistered() {
    const QStringList before = boundTriggers();
    auto shortcut = newShortcut();
    QVERIFY(shortcut->setShortcut(kCtrlAltH));
    QVERIFY(shortcut->isRegistered());
    QCOMPARE(shortcut->shortcut(), kCtrlAltH);
    // Exactly one bind request went out for the new key.
    QCOMPARE(boundTriggers(), before + QStringList{QStringLiteral("CTRL+ALT+h")});
}

void PortalGlobalShortcutTest::aDismissedBindingIsNotRegistered() {
    QVERIFY(m_bus->control(QStringLiteral("SetBindAnswer"), {QStringLiteral("dismiss")}).isValid());
    auto shortcut = newShortcut();
    // A refused binding fails, yet the shortcut keeps the key it was asked for.
    QVERIFY(!shortcut->setShortcut(kCtrlAltH));
    QVERIFY(!shortcut->isRegistered());
    QCOMPARE(shortcut->shortcut(), kCtrlAltH);
    // The key the user refused never answers.
    QVERIFY(!m_bus->control(QStringLiteral("Activate"), {QStringLiteral("showConf")}).toBool());
}

void PortalGlobalShortcutTest::withoutThePortalNothingRegisters_data() {
    QTest::addColumn<TestPortalBus::Portal>("portal");
    QTest::newRow("no portal on the bus") << TestPortalBus::Portal::None;
    QTest::newRow("portal without GlobalShortcuts") << TestPortalBus::Portal::WithoutShortcuts;
}

void PortalGlobalShortcutTest::withoutThePortalNothingRegisters() {
    QFETCH(TestPortalBus::Portal, portal);
    // A bus of its own for each row, since the shared one carries the portal with shortcuts.
    TestPortalBus bus(portal);
    QVERIFY2(bus.start(), qPrintable(bus.error()));
    PortalGlobalShortcut shortcut(bus.connection(), nullptr, kAnswerWaitMs);
    QVERIFY(!shortcut.setShortcut(kCtrlAltH));
    QVERIFY(!shortcut.isRegistered());
    QCOMPARE(shortcut.shortcut(), kCtrlAltH);
}

void PortalGlobalShortcutTest::aKeyThatTypesNeverReachesThePortal() {
    const QStringList before = boundTriggers();
    auto shortcut = newShortcut();
    // Shift+H types a capital letter, so the request is refused without any bind reaching the
    // backend, as the unchanged trigger list shows.
    QVERIFY(!shortcut->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_H)));
    QVERIFY(!shortcut->isRegistered());
    QCOMPARE(boundTriggers(), before);
}

void PortalGlobalShortcutTest::activationFromThePortalActivatesOnce() {
    auto shortcut = newShortcut();
    QSignalSpy activated(shortcut.get(), &GlobalShortcut::activated);
    QVERIFY(shortcut->setShortcut(kCtrlAltH));
    // Activated and then Deactivated, as a press and release of the key.
    QVERIFY(m_bus->control(QStringLiteral("Activate"), {QStringLiteral("showConf")}).toBool());
    // QTRY_COMPARE spins the event loop until the portal's signal has been delivered.
    QTRY_COMPARE(activated.count(), 1);
    // A second press proves the release was not taken for one.
    QVERIFY(m_bus->control(QStringLiteral("Activate"), {QStringLiteral("showConf")}).toBool());
    QTRY_COMPARE(activated.count(), 2);
}

void PortalGlobalShortcutTest::aNewKeyRebindsInANewSession() {
    const QStringList before = boundTriggers();
    const int sessionsBefore = m_bus->control(QStringLiteral("OpenSessions")).toInt();
    auto shortcut = newShortcut();
    QSignalSpy activated(shortcut.get(), &GlobalShortcut::activated);
    QVERIFY(shortcut->setShortcut(kCtrlAltH));
    QVERIFY(shortcut->setShortcut(kCtrlAltJ));
    QVERIFY(shortcut->isRegistered());
    QCOMPARE(shortcut->shortcut(), kCtrlAltJ);
    const QStringList bothKeys = {QStringLiteral("CTRL+ALT+h"), QStringLiteral("CTRL+ALT+j")};
    // Binding a second key asks the desktop again, so both triggers appear, in the order they were
    // set.
    QCOMPARE(boundTriggers(), before + bothKeys);
    // The first session was closed: one session is left for the one key.
    QTRY_COMPARE(m_bus->control(QStringLiteral("OpenSessions")).toInt(), sessionsBefore + 1);
    QVERIFY(m_bus->control(QStringLiteral("Activate"), {QStringLiteral("showConf")}).toBool());
    QTRY_COMPARE(activated.count(), 1);
    // The same key again is kept without asking the desktop anew.
    QVERIFY(shortcut->setShortcut(kCtrlAltJ));
    // Still only two new triggers: repeating Ctrl+Alt+J sent no bind.
    QCOMPARE(boundTriggers().size(), before.size() + 2);
}

void PortalGlobalShortcutTest::suspensionIgnoresTheKeyAndKeepsTheBinding() {
    auto shortcut = newShortcut();
    QSignalSpy activated(shortcut.get(), &GlobalShortcut::activated);
    QVERIFY(shortcut->setShortcut(kCtrlAltH));
    const QStringList bound = boundTriggers();

    // While suspended, the shortcut stays registered but must not emit activated.
    shortcut->setSuspended(true);
    QVERIFY(shortcut->isRegistered());
    QVERIFY(m_bus->control(QStringLiteral("Activate"), {QStringLiteral("showConf")}).toBool());
    // The control call's reply comes after the signal went out, so a wrong activation would
    // be queued by now: let the event loop deliver it.
    QCoreApplication::processEvents();
    // A second control round trip, followed by another processEvents, gives a late activation one
    // more chance to show up before the count is read.
    QVERIFY(m_bus->control(QStringLiteral("OpenSessions")).isValid());
    QCoreApplication::processEvents();
    QCOMPARE(activated.count(), 0);

    shortcut->setSuspended(false);
    QVERIFY(shortcut->isRegistered());
    // Resuming asked the desktop nothing (it might ask the user again).
    QCOMPARE(boundTriggers(), bound);
    QVERIFY(m_bus->control(QStringLiteral("Activate"), {QStringLiteral("showConf")}).toBool());
    // After resuming, the same binding answers again and activates once.
    QTRY_COMPARE(activated.count(), 1);
}

void PortalGlobalShortcutTest::aLateAnswerIsReported() {
    QVERIFY(m_bus->control(QStringLiteral("SetBindAnswer"), {QStringLiteral("hold")}).isValid());
    // The backend holds its answer, so setShortcut returns false once the 300 ms wait runs out,
    // and the shortcut reads as not registered.
    auto shortcut = newShortcut(kShortAnswerWaitMs);
    QSignalSpy changed(shortcut.get(), &GlobalShortcut::registrationChanged);
    QVERIFY(!shortcut->setShortcut(kCtrlAltH));
    QVERIFY(!shortcut->isRegistered());

    QVERIFY(m_bus->control(QStringLiteral("ReleaseHeld")).isValid());
    QTRY_COMPARE(changed.count(), 1);
    // The late answer arrives as one registrationChanged carrying true, and only then does
    // isRegistered turn true.
    QCOMPARE(changed.at(0).at(0).toBool(), true);
    QVERIFY(shortcut->isRegistered());
}

void PortalGlobalShortcutTest::aKeyTheDesktopDropsIsNoLongerRegistered() {
    auto shortcut = newShortcut();
    QSignalSpy changed(shortcut.get(), &GlobalShortcut::registrationChanged);
    QVERIFY(shortcut->setShortcut(kCtrlAltH));
    // Forget has the desktop drop the showConf binding on its own. The shortcut learns of it as a
    // registrationChanged carrying false.
    QVERIFY(m_bus->control(QStringLiteral("Forget"), {QStringLiteral("showConf")}).toBool());
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), false);
    QVERIFY(!shortcut->isRegistered());
}

// Runs with a QCoreApplication: the portal's replies and signals need its event loop, which the
// QTRY macros and processEvents run.
QTEST_GUILESS_MAIN(PortalGlobalShortcutTest)
#include "tst_portalglobalshortcut.moc"
