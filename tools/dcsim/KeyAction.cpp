/*
 * Turns a two-byte key map entry into an action and renders an action as short text.
 */
#include "KeyAction.h"

namespace {

constexpr unsigned char kMacroTag = 0xFE;

}  // namespace

// The first byte picks the kind and the second must fall in that kind's range. With the default
// macroSlots of 0, every FE entry decodes as Own. Entries such as 07 00, 09 06 or FF 01 also fall
// through to Own.
KeyAction KeyAction::decode(unsigned char first, unsigned char second, int macroSlots) {
    if (first == 0x07 && second >= 1 && second <= 0xE7) {
        return KeyAction{Kind::Keyboard, second};
    }
    if (first == 0x0C && second != 0) {
        return KeyAction{Kind::Media, second};
    }
    if (first == 0x09 && second >= 1 && second <= 5) {
        return KeyAction{Kind::Button, second};
    }
    if (first == kMacroTag && second >= 1 && second <= macroSlots) {
        return KeyAction{Kind::Macro, second};
    }
    if (first == 0xFF && second == 0) {
        return KeyAction{Kind::Off, 0};
    }
    return KeyAction{};
}

QString KeyAction::text() const {
    // Keyboard and media codes print as two-digit hex (4 gives "0x04"); buttons and macros print
    // in decimal.
    const QString hex = QStringLiteral("0x%1").arg(code, 2, 16, QLatin1Char('0'));
    switch (kind) {
        case Kind::Keyboard:
            return QStringLiteral("key ") + hex;
        case Kind::Media:
            return QStringLiteral("media ") + hex;
        case Kind::Button:
            return QStringLiteral("button %1").arg(code);
        case Kind::Macro:
            return QStringLiteral("macro %1").arg(code);
        case Kind::Off:
            return QStringLiteral("off");
        case Kind::Own:
            break;
    }
    return QStringLiteral("own");
}
