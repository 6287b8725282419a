/*
 * Tests a desktop-wide hot key on X11 by grabbing real keys and pressing them with xdotool. A
 * second X client, m_other, plays another program: it grabs keys first, reports how many
 * lock-state variants of a key are still free to grab, and takes keyboard focus to record what the
 * focused program receives. KeyTyper keeps its own Ctrl+Alt+Shift+S shortcut as an end marker, so
 * a test knows every earlier press has been handled once the marker fires. The tests cover
 * activation, lock keys, replacing and freeing a key, refusals, and suspending and resuming.
 */
#include "OtherX11Client.h"
#include "platform/GlobalShortcut.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The key most tests grab; kCtrlAlt is the same pair of modifiers in OtherX11Client's masks, for
// m_other's own grabs and checks.
const QKeySequence kCtrlAltK(QStringLiteral("Ctrl+Alt+K"));
constexpr unsigned kCtrlAlt = OtherX11Client::Control | OtherX11Client::Alt;

// True only when xdotool exits with 0 after pressing and releasing the keys.
bool xdotoolKey(const QString& keys) {
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}

// Types keys, then a hot key of its own. The X server delivers events in order, so once the
// last one has arrived every earlier press has been seen: counts need no waiting for time to pass.
class KeyTyper {
public:
    // m_markerSpy is declared after m_marker, so the shortcut already exists when the spy connects
    // to it.
    KeyTyper()
        : m_marker(GlobalShortcut::create()),
          m_markerSpy(m_marker.get(), &GlobalShortcut::activated) {}

    // initTestCase calls this once; type() fails without it.
    bool isReady() {
        return m_marker->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+Shift+S")));
    }

    bool type(const QStringList& keys) {
        for (const QString& key : keys) {
            if (!xdotoolKey(key)) {
                return false;
            }
        }
        // The count is taken after the keys and before the marker, so only this marker can raise
        // it; if it already fired before wait() starts, the first comparison catches it, and
        // otherwise the wait gives up after 10 seconds.
        const qsizetype seen = m_markerSpy.count();
        return xdotoolKey(QStringLiteral("ctrl+alt+shift+s")) &&
               (m_markerSpy.count() > seen || m_markerSpy.wait(10000));
    }

private:
    std::unique_ptr<GlobalShortcut> m_marker;
    QSignalSpy m_markerSpy;
};

}  // namespace

class GlobalShortcutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void aPressedHotKeyActivatesOnce_data();
    void aPressedHotKeyActivatesOnce();
    void theHotKeyWorksWithLocksOn_data();
    void theHotKeyWorksWithLocksOn();
    void aNewKeyReplacesTheOldOne();
    void destroyingTheShortcutFreesItsKey();
    void aKeyAnotherProgramHoldsIsRefused_data();
    void aKeyAnotherProgramHoldsIsRefused();
    void unusableSequencesAreRefused_data();
    void unusableSequencesAreRefused();
    void aKeyThatTypesIsNeverTaken_data();
    void aKeyThatTypesIsNeverTaken();
    void aSuspendedKeyReachesOtherProgramsUntilResumed();
    void aKeySetWhileSuspendedIsTriedAndTakenOnResume();
    void aKeyTakenByAnotherProgramWhileSuspendedIsLost();

private:
    // A second X connection acting as another program: it grabs keys, reports what is left to grab
    // and takes focus.
    OtherX11Client m_other;
    // Its marker shortcut stays taken for the whole run, so no test can use Ctrl+Alt+Shift+S.
    KeyTyper m_typer;
};

void GlobalShortcutTest::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(m_other.isConnected());
    QVERIFY(m_typer.isReady());
}

void GlobalShortcutTest::aPressedHotKeyActivatesOnce_data() {
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QString>("typed");
    // sequence is Qt's native text and typed the xdotool names for the same chord, e.g. Meta is
    // typed as super.
    QTest::newRow("Ctrl+Alt+letter") << "Ctrl+Alt+K"
                                     << "ctrl+alt+k";
    QTest::newRow("Ctrl+Shift+function key") << "Ctrl+Shift+F12"
                                             << "ctrl+shift+F12";
    QTest::newRow("Meta+digit") << "Meta+1"
                                << "super+1";
    QTest::newRow("Alt+named key") << "Alt+Home"
                                   << "alt+Home";
    QTest::newRow("Ctrl+Delete") << "Ctrl+Del"
                                 << "ctrl+Delete";
    QTest::newRow("function key alone") << "F9"
                                        << "F9";
    QTest::newRow("Ctrl+shifted symbol") << "Ctrl+!"
                                         << "ctrl+exclam";
    // xdotool names keypad 5 without Num Lock KP_Begin.
    QTest::newRow("Ctrl+keypad digit") << "Ctrl+Num+5"
                                       << "ctrl+KP_Begin";
}

void GlobalShortcutTest::aPressedHotKeyActivatesOnce() {
    QFETCH(QString, sequence);
    QFETCH(QString, typed);
    const QKeySequence keys = QKeySequence::fromString(sequence, QKeySequence::NativeText);
    auto shortcut = GlobalShortcut::create();
    QSignalSpy activated(shortcut.get(), &GlobalShortcut::activated);

    QVERIFY(shortcut->setShortcut(keys));
    QVERIFY(shortcut->isRegistered());
    QCOMPARE(shortcut->shortcut(), keys);
    // type() returns only after the marker, so the count already includes every activation the
    // press caused.
    QVERIFY(m_typer.type({typed}));
    QCOMPARE(activated.count(), 1);
}

void GlobalShortcutTest::theHotKeyWorksWithLocksOn_data() {
    QTest::addColumn<QStringList>("locks");
    QTest::addColumn<unsigned>("lockMask");
    QTest::newRow("Num Lock") << QStringList{"Num_Lock"} << unsigned(OtherX11Client::NumLock);
    QTest::newRow("Caps Lock") << QStringList{"Caps_Lock"} << unsigned(OtherX11Client::CapsLock);
    QTest::newRow("both") << QStringList{"Num_Lock", "Caps_Lock"}
                          << unsigned(OtherX11Client::NumLock | OtherX11Client::CapsLock);
}

void GlobalShortcutTest::theHotKeyWorksWithLocksOn() {
    QFETCH(QStringList, locks);
    QFETCH(unsigned, lockMask);
    auto shortcut = GlobalShortcut::create();
    QSignalSpy activated(shortcut.get(), &GlobalShortcut::activated);
    QVERIFY(shortcut->setShortcut(kCtrlAltK));

    // Set up before any lock is pressed, so each lock is pressed again to turn it off even when a
    // check below returns early.
    const auto unlock = qScopeGuard([&] {
        for (const QString& lock : locks) {
            xdotoolKey(lock);
        }
    });
    for (const QString& lock : locks) {
        QVERIFY(xdotoolKey(lock));
    }
    // The server must report the locks on before the hot key is pressed.
    QCOMPARE(m_other.modifierState() & lockMask, lockMask);
    QVERIFY(m_typer.type({QStringLiteral("ctrl+alt+k")}));
    QCOMPARE(activated.count(), 1);
}

void GlobalShortcutTest::aNewKeyReplacesTheOldOne() {
    auto shortcut = GlobalShortcut::create();
    QSignalSpy activated(shortcut.get(), &GlobalShortcut::activated);
    QVERIFY(shortcut->setShortcut(kCtrlAltK));
    // 0 means the shortcut holds the key in every lock state; 4 means none is held, counting all
    // four combinations of Caps Lock and Num Lock.
    QCOMPARE(m_other.grabbableLockStates("k", kCtrlAlt), 0);

    const QKeySequence ctrlAltJ(QStringLiteral("Ctrl+Alt+J"));
    QVERIFY(shortcut->setShortcut(ctrlAltJ));
    QVERIFY(shortcut->isRegistered());
    QCOMPARE(shortcut->shortcut(), ctrlAltJ);
    QCOMPARE(m_other.grabbableLockStates("k", kCtrlAlt), 4);
    QCOMPARE(m_other.grabbableLockStates("j", kCtrlAlt), 0);

    // Both keys are typed, yet only J activates: the old K reaches no shortcut.
    QVERIFY(m_typer.type({QStringLiteral("ctrl+alt+k"), QStringLiteral("ctrl+alt+j")}));
    QCOMPARE(activated.count(), 1);
}

void GlobalShortcutTest::destroyingTheShortcutFreesItsKey() {
    auto shortcut = GlobalShortcut::create();
    QVERIFY(shortcut->setShortcut(kCtrlAltK));
    QCOMPARE(m_other.grabbableLockStates("k", kCtrlAlt), 0);
    // Destroying the object alone gives the key back.
    shortcut.reset();
    QCOMPARE(m_other.grabbableLockStates("k", kCtrlAlt), 4);
}

void GlobalShortcutTest::aKeyAnotherProgramHoldsIsRefused_data() {
    QTest::addColumn<unsigned>("heldLocks");
    QTest::newRow("without locks") << 0u;
    QTest::newRow("only with Caps Lock") << unsigned(OtherX11Client::CapsLock);
    QTest::newRow("only with Num Lock") << unsigned(OtherX11Client::NumLock);
    QTest::newRow("only with both locks")
        << unsigned(OtherX11Client::CapsLock | OtherX11Client::NumLock);
}

void GlobalShortcutTest::aKeyAnotherProgramHoldsIsRefused() {
    QFETCH(unsigned, heldLocks);
    // m_other holds the key in the row's one lock state only, yet that is enough to refuse the
    // whole key.
    QVERIFY(m_other.grabKey("k", kCtrlAlt | heldLocks));
    auto release = qScopeGuard([&] { m_other.ungrabKey("k", kCtrlAlt | heldLocks); });
    auto shortcut = GlobalShortcut::create();

    QVERIFY(!shortcut->setShortcut(kCtrlAltK));
    QVERIFY(!shortcut->isRegistered());
    // The refused sequence is still what shortcut() reports.
    QCOMPARE(shortcut->shortcut(), kCtrlAltK);

    // The lock states the shortcut did get are given back, and the key can be had once it is free.
    release.dismiss();
    // The guard is dismissed so the key is released now, before the checks, and not again at the
    // end.
    m_other.ungrabKey("k", kCtrlAlt | heldLocks);
    QCOMPARE(m_other.grabbableLockStates("k", kCtrlAlt), 4);
    QVERIFY(shortcut->setShortcut(kCtrlAltK));
}

void GlobalShortcutTest::unusableSequencesAreRefused_data() {
    QTest::addColumn<QKeySequence>("sequence");
    QTest::newRow("empty") << QKeySequence();
    QTest::newRow("unknown key name")
        << QKeySequence::fromString(QStringLiteral("garbage"), QKeySequence::NativeText);
    QTest::newRow("modifier alone") << QKeySequence(Qt::CTRL | Qt::Key_Control);
    QTest::newRow("two chords") << QKeySequence(QStringLiteral("Ctrl+K, Ctrl+L"));
    // A key code given directly, one the row name says the keyboard lacks.
    QTest::newRow("key the keyboard lacks") << QKeySequence(Qt::CTRL | Qt::Key(0x416));
}

void GlobalShortcutTest::unusableSequencesAreRefused() {
    QFETCH(QKeySequence, sequence);
    auto shortcut = GlobalShortcut::create();
    // Holding K first shows that a refused sequence also gives up the key held before.
    QVERIFY(shortcut->setShortcut(kCtrlAltK));

    QVERIFY(!shortcut->setShortcut(sequence));
    QVERIFY(!shortcut->isRegistered());
    QCOMPARE(m_other.grabbableLockStates("k", kCtrlAlt), 4);
}

void GlobalShortcutTest::aKeyThatTypesIsNeverTaken_data() {
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QString>("typed");         // as xdotool names it
    QTest::addColumn<QStringList>("received");  // the presses the focused program sees
    QTest::newRow("a letter") << "A"
                              << "a" << QStringList{"a"};
    // Shift reaches the focused program as its own press before the letter.
    QTest::newRow("Shift+letter") << "Shift+A"
                                  << "shift+a" << QStringList{"Shift_L", "a"};
    QTest::newRow("a digit") << "1"
                             << "1" << QStringList{"1"};
    QTest::newRow("Space") << "Space"
                           << "space" << QStringList{"space"};
    QTest::newRow("Return") << "Return"
                            << "Return" << QStringList{"Return"};
}

void GlobalShortcutTest::aKeyThatTypesIsNeverTaken() {
    QFETCH(QString, sequence);
    QFETCH(QString, typed);
    QFETCH(QStringList, received);
    const QKeySequence keys = QKeySequence::fromString(sequence, QKeySequence::NativeText);
    auto shortcut = GlobalShortcut::create();
    QSignalSpy activated(shortcut.get(), &GlobalShortcut::activated);
    QVERIFY(shortcut->setShortcut(kCtrlAltK));

    QVERIFY(!shortcut->setShortcut(keys));
    QVERIFY(!shortcut->isRegistered());
    QCOMPARE(shortcut->shortcut(), keys);
    // The key held before is given up all the same.
    QCOMPARE(m_other.grabbableLockStates("k", kCtrlAlt), 4);

    // The program the user types into still gets the key.
    OtherX11Client program;
    QVERIFY(program.takeKeyboardFocus());
    // z is typed last as an end mark: keysPressedUntil collects presses until it sees z, for at
    // most 10 seconds.
    QVERIFY(xdotoolKey(typed));
    QVERIFY(xdotoolKey(QStringLiteral("z")));
    QStringList pressed;
    for (const std::string& key : program.keysPressedUntil("z", 10000)) {
        pressed << QString::fromStdString(key);
    }
    QCOMPARE(pressed, received + QStringList{"z"});
    QCOMPARE(activated.count(), 0);
}

void GlobalShortcutTest::aSuspendedKeyReachesOtherProgramsUntilResumed() {
    auto shortcut = GlobalShortcut::create();
    QSignalSpy activated(shortcut.get(), &GlobalShortcut::activated);
    QVERIFY(shortcut->setShortcut(kCtrlAltK));

    shortcut->setSuspended(true);
    // Still the setting's registered key, but free for the focused program meanwhile.
    QVERIFY(shortcut->isRegistered());
    // While suspended the key stays registered but is grabbed in no lock state.
    QCOMPARE(m_other.grabbableLockStates("k", kCtrlAlt), 4);
    OtherX11Client program;
    QVERIFY(program.takeKeyboardFocus());
    QVERIFY(xdotoolKey(QStringLiteral("ctrl+alt+k")));
    QVERIFY(xdotoolKey(QStringLiteral("z")));
    // At least two presses, the chord's and the closing z, reach the focused program.
    QVERIFY(program.keysPressedUntil("z", 10000).size() >= 2);
    QCOMPARE(activated.count(), 0);

    shortcut->setSuspended(false);
    QVERIFY(shortcut->isRegistered());
    QCOMPARE(m_other.grabbableLockStates("k", kCtrlAlt), 0);
    QVERIFY(xdotoolKey(QStringLiteral("ctrl+alt+k")));
    // No marker is typed here, so QTRY_COMPARE waits for the activation.
    QTRY_COMPARE(activated.count(), 1);
}

void GlobalShortcutTest::aKeySetWhileSuspendedIsTriedAndTakenOnResume() {
    auto shortcut = GlobalShortcut::create();
    shortcut->setSuspended(true);
    // While suspended, setShortcut registers the key without grabbing it, so all four lock states
    // stay free.
    QVERIFY(shortcut->setShortcut(kCtrlAltK));
    QVERIFY(shortcut->isRegistered());
    QCOMPARE(m_other.grabbableLockStates("k", kCtrlAlt), 4);
    // A key another program holds is refused while suspended too.
    QVERIFY(m_other.grabKey("j", kCtrlAlt));
    // The refusal also drops the registration, so K must be set again before resuming.
    QVERIFY(!shortcut->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+J"))));
    QVERIFY(!shortcut->isRegistered());
    m_other.ungrabKey("j", kCtrlAlt);

    QVERIFY(shortcut->setShortcut(kCtrlAltK));
    shortcut->setSuspended(false);
    QVERIFY(shortcut->isRegistered());
    QCOMPARE(m_other.grabbableLockStates("k", kCtrlAlt), 0);
}

void GlobalShortcutTest::aKeyTakenByAnotherProgramWhileSuspendedIsLost() {
    auto shortcut = GlobalShortcut::create();
    QVERIFY(shortcut->setShortcut(kCtrlAltK));
    shortcut->setSuspended(true);
    QVERIFY(m_other.grabKey("k", kCtrlAlt));
    shortcut->setSuspended(false);
    // Honest about it: the other program has the key now.
    QVERIFY(!shortcut->isRegistered());
    // Released here, since no guard does it if a check fails.
    m_other.ungrabKey("k", kCtrlAlt);
}

QTEST_MAIN(GlobalShortcutTest)
#include "tst_globalshortcut.moc"
