// Which keys may be taken for the whole desktop: a grabbed key is swallowed in every program, so
// a key that types is never one of them.
#include "platform/GlobalHotKeyRule.h"

#include <QtTest>

// One data-driven test: every row pairs a key sequence with whether isGlobalHotKeyAllowed must
// accept it.
class GlobalHotKeyRuleTest : public QObject {
    Q_OBJECT

private slots:
    void keysThatTypeAreNeverGlobal_data();
    void keysThatTypeAreNeverGlobal();
};

void GlobalHotKeyRuleTest::keysThatTypeAreNeverGlobal_data() {
    QTest::addColumn<QKeySequence>("sequence");
    QTest::addColumn<bool>("allowed");
    // Parses human-readable native names, so "Num+5" is keypad 5 with the keypad modifier, and
    // "Esc" and "Del" are accepted spellings.
    const auto text = [](const char* sequence) {
        return QKeySequence::fromString(QString::fromLatin1(sequence), QKeySequence::NativeText);
    };

    // Keys that type, alone or with Shift.
    QTest::newRow("a letter") << text("A") << false;
    // Shift alone never makes a typing key global.
    QTest::newRow("Shift+letter") << text("Shift+A") << false;
    QTest::newRow("a digit") << text("1") << false;
    QTest::newRow("a symbol") << text("!") << false;
    QTest::newRow("Space") << text("Space") << false;
    QTest::newRow("Return") << text("Return") << false;
    QTest::newRow("Tab") << text("Tab") << false;
    QTest::newRow("Escape") << text("Esc") << false;
    QTest::newRow("Backspace") << text("Backspace") << false;
    // Movement and editing keys are refused like characters.
    QTest::newRow("an arrow") << text("Left") << false;
    QTest::newRow("Home") << text("Home") << false;
    QTest::newRow("Delete") << text("Del") << false;
    QTest::newRow("a keypad digit") << text("Num+5") << false;
    QTest::newRow("Shift+keypad digit") << text("Shift+Num+5") << false;
    // Given as a raw key code rather than parsed text.
    QTest::newRow("a letter beyond Latin") << QKeySequence(Qt::Key(0x416)) << false;
    QTest::newRow("a dead key") << QKeySequence(Qt::Key_Dead_Acute) << false;
    QTest::newRow("the compose key") << QKeySequence(Qt::Key_Multi_key) << false;
    QTest::newRow("an input-method key") << QKeySequence(Qt::Key_Hangul) << false;
    // A modifier whose key is that same modifier is refused, as are the empty and unparseable
    // sequences below.
    QTest::newRow("Shift alone") << QKeySequence(Qt::SHIFT | Qt::Key_Shift) << false;
    QTest::newRow("empty") << QKeySequence() << false;
    QTest::newRow("unknown key name") << text("garbage") << false;
    // Refused even though each chord, as Ctrl+letter, would pass on its own.
    QTest::newRow("two chords, each with Ctrl") << text("Ctrl+K, Ctrl+L") << false;

    // Ctrl, Alt or Meta (Super) make any key a command.
    QTest::newRow("Ctrl+letter") << text("Ctrl+A") << true;
    QTest::newRow("Alt+letter") << text("Alt+A") << true;
    QTest::newRow("Meta+letter") << text("Meta+A") << true;
    QTest::newRow("Ctrl+Shift+letter") << text("Ctrl+Shift+A") << true;
    QTest::newRow("Ctrl+Alt+digit") << text("Ctrl+Alt+1") << true;
    // Alt turns Space, refused alone above, into a command.
    QTest::newRow("Alt+Space") << text("Alt+Space") << true;
    // Ctrl does the same for the keypad digit that is refused without it.
    QTest::newRow("Ctrl+keypad digit") << text("Ctrl+Num+5") << true;

    // Keys that type nothing on their own.
    QTest::newRow("F1") << text("F1") << true;
    QTest::newRow("F12") << text("F12") << true;
    QTest::newRow("F24") << text("F24") << true;
    // Shift does not turn a key that types nothing into one that types.
    QTest::newRow("Shift+F9") << text("Shift+F9") << true;
    QTest::newRow("Pause") << text("Pause") << true;
    QTest::newRow("Print") << text("Print") << true;
    QTest::newRow("Shift+Print") << text("Shift+Print") << true;
    QTest::newRow("volume up") << QKeySequence(Qt::Key_VolumeUp) << true;
    QTest::newRow("mute") << QKeySequence(Qt::Key_VolumeMute) << true;
    QTest::newRow("play") << QKeySequence(Qt::Key_MediaPlay) << true;
    QTest::newRow("next track") << QKeySequence(Qt::Key_MediaNext) << true;
    QTest::newRow("launch mail") << QKeySequence(Qt::Key_LaunchMail) << true;
}

void GlobalHotKeyRuleTest::keysThatTypeAreNeverGlobal() {
    QFETCH(QKeySequence, sequence);
    QFETCH(bool, allowed);
    // Each row is a single call of the rule on its sequence.
    QCOMPARE(isGlobalHotKeyAllowed(sequence), allowed);
}

// Uses only a QCoreApplication, so the rule is checked with no display or window system.
QTEST_GUILESS_MAIN(GlobalHotKeyRuleTest)
#include "tst_globalhotkeyrule.moc"
