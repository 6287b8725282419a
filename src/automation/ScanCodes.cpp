#include "automation/ScanCodes.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <array>
#include <iterator>

namespace {

struct Entry {
    int linuxKeyCode;
    ScanCode scanCode;
};

constexpr ScanCode plain(unsigned code) {
    return {code, false};
}
constexpr ScanCode extended(unsigned code) {
    return {code, true};
}

// The main block, the function keys up to F10 and the keypad carry their set-1 codes as Linux
// input codes (KEY_ESC 1 to KEY_KPDOT 83); the rest is listed. Where Windows reports a key
// differently from the raw keyboard bytes, the hook's report wins: Num Lock is extended, Pause
// is a plain 0x45, Print Screen is an extended 0x37.
constexpr Entry kTable[] = {
    // Sorted by Linux input code.
    {KEY_NUMLOCK, extended(0x45)},
    {KEY_ZENKAKUHANKAKU, plain(0x76)},
    {KEY_102ND, plain(0x56)},
    {KEY_F11, plain(0x57)},
    {KEY_F12, plain(0x58)},
    {KEY_RO, plain(0x73)},
    {KEY_KATAKANA, plain(0x78)},
    {KEY_HIRAGANA, plain(0x77)},
    {KEY_HENKAN, plain(0x79)},
    {KEY_KATAKANAHIRAGANA, plain(0x70)},
    {KEY_MUHENKAN, plain(0x7b)},
    {KEY_KPJPCOMMA, plain(0x5c)},
    {KEY_KPENTER, extended(0x1c)},
    {KEY_RIGHTCTRL, extended(0x1d)},
    {KEY_KPSLASH, extended(0x35)},
    {KEY_SYSRQ, extended(0x37)},
    {KEY_RIGHTALT, extended(0x38)},
    {KEY_HOME, extended(0x47)},
    {KEY_UP, extended(0x48)},
    {KEY_PAGEUP, extended(0x49)},
    {KEY_LEFT, extended(0x4b)},
    {KEY_RIGHT, extended(0x4d)},
    {KEY_END, extended(0x4f)},
    {KEY_DOWN, extended(0x50)},
    {KEY_PAGEDOWN, extended(0x51)},
    {KEY_INSERT, extended(0x52)},
    {KEY_DELETE, extended(0x53)},
    {KEY_MUTE, extended(0x20)},
    {KEY_VOLUMEDOWN, extended(0x2e)},
    {KEY_VOLUMEUP, extended(0x30)},
    {KEY_POWER, extended(0x5e)},
    {KEY_KPEQUAL, plain(0x59)},
    {KEY_PAUSE, plain(0x45)},
    {KEY_KPCOMMA, plain(0x7e)},
    // Korean keyboards send single make-only bytes for these two; with the Korean layout the
    // hook reports them as extended 0xF2 and 0xF1.
    {KEY_HANGEUL, extended(0xf2)},
    {KEY_HANJA, extended(0xf1)},
    {KEY_YEN, plain(0x7d)},
    {KEY_LEFTMETA, extended(0x5b)},
    {KEY_RIGHTMETA, extended(0x5c)},
    {KEY_COMPOSE, extended(0x5d)},
    {KEY_STOP, extended(0x68)},
    {KEY_UNDO, extended(0x08)},
    {KEY_COPY, extended(0x18)},
    {KEY_PASTE, extended(0x0a)},
    {KEY_CUT, extended(0x17)},
    {KEY_HELP, extended(0x3b)},
    {KEY_CALC, extended(0x21)},
    {KEY_SLEEP, extended(0x5f)},
    {KEY_WAKEUP, extended(0x63)},
    {KEY_FILE, extended(0x6b)},
    {KEY_MAIL, extended(0x6c)},
    {KEY_BOOKMARKS, extended(0x66)},
    {KEY_BACK, extended(0x6a)},
    {KEY_FORWARD, extended(0x69)},
    {KEY_EJECTCD, extended(0x2c)},
    {KEY_NEXTSONG, extended(0x19)},
    {KEY_PLAYPAUSE, extended(0x22)},
    {KEY_PREVIOUSSONG, extended(0x10)},
    {KEY_STOPCD, extended(0x24)},
    {KEY_CONFIG, extended(0x6d)},
    {KEY_HOMEPAGE, extended(0x32)},
    {KEY_REFRESH, extended(0x67)},
    // F13 to F24 as Windows numbers them (F24 shares 0x76 with the Zenkaku/Hankaku key).
    {KEY_F13, plain(0x64)},
    {KEY_F14, plain(0x65)},
    {KEY_F15, plain(0x66)},
    {KEY_F16, plain(0x67)},
    {KEY_F17, plain(0x68)},
    {KEY_F18, plain(0x69)},
    {KEY_F19, plain(0x6a)},
    {KEY_F20, plain(0x6b)},
    {KEY_F21, plain(0x6c)},
    {KEY_F22, plain(0x6d)},
    {KEY_F23, plain(0x6e)},
    {KEY_F24, plain(0x76)},
    {KEY_SEARCH, extended(0x65)},
};

constexpr bool isSorted() {
    for (std::size_t i = 1; i < std::size(kTable); ++i) {
        if (kTable[i - 1].linuxKeyCode >= kTable[i].linuxKeyCode) {
            return false;
        }
    }
    return true;
}
static_assert(isSorted(), "the table is searched by halves");

}  // namespace

std::optional<ScanCode> scanCodeForLinuxKey(int linuxKeyCode) {
    if (linuxKeyCode >= KEY_ESC && linuxKeyCode <= KEY_KPDOT && linuxKeyCode != KEY_NUMLOCK) {
        return plain(static_cast<unsigned>(linuxKeyCode));
    }
    const auto* entry =
        std::lower_bound(std::begin(kTable), std::end(kTable), linuxKeyCode,
                         [](const Entry& e, int code) { return e.linuxKeyCode < code; });
    if (entry != std::end(kTable) && entry->linuxKeyCode == linuxKeyCode) {
        return entry->scanCode;
    }
    return std::nullopt;
}
