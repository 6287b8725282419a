/*
 * Pins the mapping that scanCodeForLinuxKey gives from Linux key codes to Set 1 scan codes with an
 * extended flag. A data-driven test checks each row of a hand-written table, and another checks
 * inputs that must map to nothing. A sweep over every Linux key code checks that each answer lies
 * in 1..0xff. The same sweep checks that no two keys share a code and extended flag, except the
 * one pair listed on purpose.
 */
#include "automation/ScanCodes.h"

#include <linux/input-event-codes.h>
#include <QtTest>
#include <map>

// Registers ScanCode with the meta-type system so QTest can hold it in a data column and QFETCH
// can read it back.
Q_DECLARE_METATYPE(ScanCode)

namespace {

// One expected mapping: name labels the data row, and code together with extended is what
// scanCodeForLinuxKey must return for linuxKeyCode.
struct Row {
    const char* name;
    int linuxKeyCode;
    unsigned code;
    // Tells keys that share a code apart, for example Right Ctrl (0x1d, true) from Left Ctrl
    // (0x1d, false).
    bool extended;
};

// Set 1 as a Windows low-level keyboard hook reports each key, written out independently of the
// Linux numbering.
const Row kKeys[] = {
    // Letters.
    {"A", KEY_A, 0x1e, false},
    {"B", KEY_B, 0x30, false},
    {"C", KEY_C, 0x2e, false},
    {"D", KEY_D, 0x20, false},
    {"E", KEY_E, 0x12, false},
    {"F", KEY_F, 0x21, false},
    {"G", KEY_G, 0x22, false},
    {"H", KEY_H, 0x23, false},
    {"I", KEY_I, 0x17, false},
    {"J", KEY_J, 0x24, false},
    {"K", KEY_K, 0x25, false},
    {"L", KEY_L, 0x26, false},
    {"M", KEY_M, 0x32, false},
    {"N", KEY_N, 0x31, false},
    {"O", KEY_O, 0x18, false},
    {"P", KEY_P, 0x19, false},
    {"Q", KEY_Q, 0x10, false},
    {"R", KEY_R, 0x13, false},
    {"S", KEY_S, 0x1f, false},
    {"T", KEY_T, 0x14, false},
    {"U", KEY_U, 0x16, false},
    {"V", KEY_V, 0x2f, false},
    {"W", KEY_W, 0x11, false},
    {"X", KEY_X, 0x2d, false},
    {"Y", KEY_Y, 0x15, false},
    {"Z", KEY_Z, 0x2c, false},
    // Digits and the rest of the main block.
    {"1", KEY_1, 0x02, false},
    {"5", KEY_5, 0x06, false},
    {"9", KEY_9, 0x0a, false},
    {"0", KEY_0, 0x0b, false},
    {"Escape", KEY_ESC, 0x01, false},
    {"Minus", KEY_MINUS, 0x0c, false},
    {"Equal", KEY_EQUAL, 0x0d, false},
    {"Backspace", KEY_BACKSPACE, 0x0e, false},
    {"Tab", KEY_TAB, 0x0f, false},
    {"Left bracket", KEY_LEFTBRACE, 0x1a, false},
    {"Right bracket", KEY_RIGHTBRACE, 0x1b, false},
    {"Enter", KEY_ENTER, 0x1c, false},
    {"Semicolon", KEY_SEMICOLON, 0x27, false},
    {"Apostrophe", KEY_APOSTROPHE, 0x28, false},
    {"Grave", KEY_GRAVE, 0x29, false},
    {"Backslash", KEY_BACKSLASH, 0x2b, false},
    {"Comma", KEY_COMMA, 0x33, false},
    {"Dot", KEY_DOT, 0x34, false},
    {"Slash", KEY_SLASH, 0x35, false},
    {"Space", KEY_SPACE, 0x39, false},
    {"Caps Lock", KEY_CAPSLOCK, 0x3a, false},
    {"ISO key beside left Shift", KEY_102ND, 0x56, false},
    // Modifiers: the right-hand Ctrl and Alt share their codes with the left-hand ones.
    {"Left Ctrl", KEY_LEFTCTRL, 0x1d, false},
    {"Right Ctrl", KEY_RIGHTCTRL, 0x1d, true},
    {"Left Shift", KEY_LEFTSHIFT, 0x2a, false},
    {"Right Shift", KEY_RIGHTSHIFT, 0x36, false},
    {"Left Alt", KEY_LEFTALT, 0x38, false},
    {"Right Alt", KEY_RIGHTALT, 0x38, true},
    {"Left Windows", KEY_LEFTMETA, 0x5b, true},
    {"Right Windows", KEY_RIGHTMETA, 0x5c, true},
    {"Menu", KEY_COMPOSE, 0x5d, true},
    // Function keys.
    {"F1", KEY_F1, 0x3b, false},
    {"F2", KEY_F2, 0x3c, false},
    {"F3", KEY_F3, 0x3d, false},
    {"F4", KEY_F4, 0x3e, false},
    {"F5", KEY_F5, 0x3f, false},
    {"F6", KEY_F6, 0x40, false},
    {"F7", KEY_F7, 0x41, false},
    {"F8", KEY_F8, 0x42, false},
    {"F9", KEY_F9, 0x43, false},
    {"F10", KEY_F10, 0x44, false},
    {"F11", KEY_F11, 0x57, false},
    {"F12", KEY_F12, 0x58, false},
    {"F13", KEY_F13, 0x64, false},
    {"F14", KEY_F14, 0x65, false},
    {"F15", KEY_F15, 0x66, false},
    {"F16", KEY_F16, 0x67, false},
    {"F17", KEY_F17, 0x68, false},
    {"F18", KEY_F18, 0x69, false},
    {"F19", KEY_F19, 0x6a, false},
    {"F20", KEY_F20, 0x6b, false},
    {"F21", KEY_F21, 0x6c, false},
    {"F22", KEY_F22, 0x6d, false},
    {"F23", KEY_F23, 0x6e, false},
    {"F24", KEY_F24, 0x76, false},
    // Print Screen, Scroll Lock, Pause.
    {"Print Screen", KEY_SYSRQ, 0x37, true},
    {"Scroll Lock", KEY_SCROLLLOCK, 0x46, false},
    {"Pause", KEY_PAUSE, 0x45, false},
    // Editing block and arrows.
    {"Insert", KEY_INSERT, 0x52, true},
    {"Delete", KEY_DELETE, 0x53, true},
    {"Home", KEY_HOME, 0x47, true},
    {"End", KEY_END, 0x4f, true},
    {"Page Up", KEY_PAGEUP, 0x49, true},
    {"Page Down", KEY_PAGEDOWN, 0x51, true},
    {"Up", KEY_UP, 0x48, true},
    {"Left", KEY_LEFT, 0x4b, true},
    {"Right", KEY_RIGHT, 0x4d, true},
    {"Down", KEY_DOWN, 0x50, true},
    // Keypad.
    {"Num Lock", KEY_NUMLOCK, 0x45, true},
    {"Keypad slash", KEY_KPSLASH, 0x35, true},
    {"Keypad asterisk", KEY_KPASTERISK, 0x37, false},
    {"Keypad minus", KEY_KPMINUS, 0x4a, false},
    {"Keypad plus", KEY_KPPLUS, 0x4e, false},
    {"Keypad Enter", KEY_KPENTER, 0x1c, true},
    {"Keypad 0", KEY_KP0, 0x52, false},
    {"Keypad 1", KEY_KP1, 0x4f, false},
    {"Keypad 2", KEY_KP2, 0x50, false},
    {"Keypad 3", KEY_KP3, 0x51, false},
    {"Keypad 4", KEY_KP4, 0x4b, false},
    {"Keypad 5", KEY_KP5, 0x4c, false},
    {"Keypad 6", KEY_KP6, 0x4d, false},
    {"Keypad 7", KEY_KP7, 0x47, false},
    {"Keypad 8", KEY_KP8, 0x48, false},
    {"Keypad 9", KEY_KP9, 0x49, false},
    {"Keypad dot", KEY_KPDOT, 0x53, false},
    {"Keypad equal", KEY_KPEQUAL, 0x59, false},
    {"Keypad comma", KEY_KPCOMMA, 0x7e, false},
    {"Keypad Japanese comma", KEY_KPJPCOMMA, 0x5c, false},
    // Japanese keys.
    {"Katakana/Hiragana", KEY_KATAKANAHIRAGANA, 0x70, false},
    {"Muhenkan", KEY_MUHENKAN, 0x7b, false},
    {"Henkan", KEY_HENKAN, 0x79, false},
    {"Yen", KEY_YEN, 0x7d, false},
    {"Ro", KEY_RO, 0x73, false},
    {"Katakana", KEY_KATAKANA, 0x78, false},
    {"Hiragana", KEY_HIRAGANA, 0x77, false},
    {"Zenkaku/Hankaku", KEY_ZENKAKUHANKAKU, 0x76, false},
    // Korean keys.
    {"Hangul", KEY_HANGEUL, 0xf2, true},
    {"Hanja", KEY_HANJA, 0xf1, true},
    // Media and browser keys.
    {"Mute", KEY_MUTE, 0x20, true},
    {"Volume down", KEY_VOLUMEDOWN, 0x2e, true},
    {"Volume up", KEY_VOLUMEUP, 0x30, true},
    {"Play/Pause", KEY_PLAYPAUSE, 0x22, true},
    {"Next track", KEY_NEXTSONG, 0x19, true},
    {"Previous track", KEY_PREVIOUSSONG, 0x10, true},
    {"Stop media", KEY_STOPCD, 0x24, true},
    {"Browser back", KEY_BACK, 0x6a, true},
    {"Browser home", KEY_HOMEPAGE, 0x32, true},
    {"Browser search", KEY_SEARCH, 0x65, true},
    {"Mail", KEY_MAIL, 0x6c, true},
    {"Calculator", KEY_CALC, 0x21, true},
};

}  // namespace

// Each check calls only the mapping function, so no application object is needed (see the appless
// main below).
class ScanCodesTest : public QObject {
    Q_OBJECT

private slots:
    // Turns each table row into a test row named after its key, so a failure names the key that is
    // wrong.
    void eachKeyHasItsScanCode_data() {
        QTest::addColumn<int>("linuxKeyCode");
        QTest::addColumn<ScanCode>("expected");
        for (const Row& row : kKeys) {
            QTest::newRow(row.name) << row.linuxKeyCode << ScanCode{row.code, row.extended};
        }
    }

    void eachKeyHasItsScanCode() {
        QFETCH(int, linuxKeyCode);
        QFETCH(ScanCode, expected);
        const std::optional<ScanCode> actual = scanCodeForLinuxKey(linuxKeyCode);
        // has_value is checked first so a missing mapping fails cleanly instead of dereferencing
        // an empty optional below.
        QVERIFY(actual.has_value());
        // Code and flag are compared separately, so a failure shows which of the two differs.
        QCOMPARE(actual->code, expected.code);
        QCOMPARE(actual->extended, expected.extended);
    }

    // Inputs that must give no scan code: zero, a negative number, a gap in the Linux numbering,
    // keys with no PC counterpart, a mouse button, and one past KEY_MAX.
    void keysAPcKeyboardLacksHaveNone_data() {
        QTest::addColumn<int>("linuxKeyCode");
        QTest::newRow("reserved") << KEY_RESERVED;
        QTest::newRow("negative") << -1;
        QTest::newRow("unassigned code between keypad dot and Zenkaku") << 84;
        QTest::newRow("Fn") << KEY_FN;
        QTest::newRow("Macro") << KEY_MACRO;
        QTest::newRow("a mouse button") << BTN_LEFT;
        // The sweep below stops at KEY_MAX, so this row is the only probe past the upper bound.
        QTest::newRow("beyond every key") << KEY_MAX + 1;
    }

    void keysAPcKeyboardLacksHaveNone() {
        QFETCH(int, linuxKeyCode);
        // Comparing with std::nullopt fails on any returned value, whatever its code.
        QCOMPARE(scanCodeForLinuxKey(linuxKeyCode), std::nullopt);
    }

    // A slip in the table shows as two keys the firmware could not tell apart.
    void noTwoKeysShareAScanCode() {
        // Windows itself gives both of these 0x76; the first owner found maps to the second.
        const std::map<int, int> sharedOnPurpose = {{KEY_ZENKAKUHANKAKU, KEY_F24}};
        // Keyed by code plus extended flag, since one code with two flags is two distinct keys;
        // the value is the Linux key that first gave that pair.
        std::map<std::pair<unsigned, bool>, int> owners;
        // Walks every Linux key code, not just the table's, so mappings the table does not list
        // are checked too; ascending order makes the lower Linux code the owner of a shared pair,
        // which is why sharedOnPurpose is keyed by that one.
        for (int linuxKeyCode = 0; linuxKeyCode <= KEY_MAX; ++linuxKeyCode) {
            const std::optional<ScanCode> scanCode = scanCodeForLinuxKey(linuxKeyCode);
            if (!scanCode) {
                continue;
            }
            // Zero or anything wider than one byte is rejected, and the Linux key code is printed
            // so the offending key can be found.
            QVERIFY2(scanCode->code > 0 && scanCode->code <= 0xff,
                     qPrintable(QString::number(linuxKeyCode)));
            // emplace leaves an existing entry untouched and returns it with inserted false, so
            // owner then points at the key that had the pair first.
            const auto [owner, inserted] =
                owners.emplace(std::pair(scanCode->code, scanCode->extended), linuxKeyCode);
            if (!inserted) {
                const auto shared = sharedOnPurpose.find(owner->second);
                // A clash passes only when the earlier key is listed and the later one is exactly
                // its partner; any other clash, including a third key on a listed pair, fails.
                QVERIFY2(shared != sharedOnPurpose.end() && shared->second == linuxKeyCode,
                         qPrintable(QStringLiteral("Linux keys %1 and %2 both give %3")
                                        .arg(owner->second)
                                        .arg(linuxKeyCode)
                                        .arg(scanCode->code)));
            }
        }
    }
};

// No application object is created, since nothing here needs one.
QTEST_APPLESS_MAIN(ScanCodesTest)

#include "tst_scancodes.moc"
