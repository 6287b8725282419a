#include "platform/linux/X11Keysyms.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <xcb/xproto.h>

#include <QChar>
#include <iterator>
#include <utility>

namespace {

constexpr std::pair<int, quint32> kNamedKeys[] = {
    {Qt::Key_Escape, XK_Escape},
    {Qt::Key_Tab, XK_Tab},
    {Qt::Key_Backtab, XK_ISO_Left_Tab},
    {Qt::Key_Backspace, XK_BackSpace},
    {Qt::Key_Return, XK_Return},
    {Qt::Key_Enter, XK_KP_Enter},
    {Qt::Key_Insert, XK_Insert},
    {Qt::Key_Delete, XK_Delete},
    {Qt::Key_Pause, XK_Pause},
    {Qt::Key_Print, XK_Print},
    {Qt::Key_SysReq, XK_Sys_Req},
    {Qt::Key_Clear, XK_Clear},
    {Qt::Key_Home, XK_Home},
    {Qt::Key_End, XK_End},
    {Qt::Key_Left, XK_Left},
    {Qt::Key_Up, XK_Up},
    {Qt::Key_Right, XK_Right},
    {Qt::Key_Down, XK_Down},
    {Qt::Key_PageUp, XK_Prior},
    {Qt::Key_PageDown, XK_Next},
    {Qt::Key_ScrollLock, XK_Scroll_Lock},
    {Qt::Key_Menu, XK_Menu},
    {Qt::Key_Help, XK_Help},
    {Qt::Key_VolumeDown, XF86XK_AudioLowerVolume},
    {Qt::Key_VolumeMute, XF86XK_AudioMute},
    {Qt::Key_VolumeUp, XF86XK_AudioRaiseVolume},
    {Qt::Key_MediaPlay, XF86XK_AudioPlay},
    {Qt::Key_MediaStop, XF86XK_AudioStop},
    {Qt::Key_MediaPrevious, XF86XK_AudioPrev},
    {Qt::Key_MediaNext, XF86XK_AudioNext},
    {Qt::Key_MediaPause, XF86XK_AudioPause},
};

constexpr std::pair<int, quint32> kKeypadKeys[] = {
    {Qt::Key_Plus, XK_KP_Add},          {Qt::Key_Minus, XK_KP_Subtract},
    {Qt::Key_Asterisk, XK_KP_Multiply}, {Qt::Key_Slash, XK_KP_Divide},
    {Qt::Key_Period, XK_KP_Decimal},    {Qt::Key_Comma, XK_KP_Separator},
    {Qt::Key_Equal, XK_KP_Equal},       {Qt::Key_Enter, XK_KP_Enter},
};

quint32 lookUp(const std::pair<int, quint32>* begin, const std::pair<int, quint32>* end,
               Qt::Key key) {
    for (const auto* entry = begin; entry != end; ++entry) {
        if (entry->first == key) {
            return entry->second;
        }
    }
    return 0;
}

bool isLatin1Printable(int key) {
    return (key >= 0x20 && key <= 0x7e) || (key >= 0xa0 && key <= 0xff);
}

}  // namespace

quint32 x11KeysymFor(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) {
            return XK_KP_0 + static_cast<quint32>(key - Qt::Key_0);
        }
        if (const quint32 keysym = lookUp(std::begin(kKeypadKeys), std::end(kKeypadKeys), key)) {
            return keysym;
        }
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        return XK_F1 + static_cast<quint32>(key - Qt::Key_F1);
    }
    // Latin-1 keysyms are their code points; Qt names letters by their capitals, the keyboard
    // mapping by the small letter on its first level.
    if (isLatin1Printable(key)) {
        return QChar(static_cast<char16_t>(key)).toLower().unicode();
    }
    if (const quint32 keysym = lookUp(std::begin(kNamedKeys), std::end(kNamedKeys), key)) {
        return keysym;
    }
    // Other characters have Unicode keysyms; Qt's own keys lie above the Unicode range.
    if (key > 0xff && key <= 0x10ffff) {
        return 0x01000000u | static_cast<quint32>(key);
    }
    return 0;
}

quint16 x11ModifierMaskFor(Qt::KeyboardModifiers modifiers) {
    quint16 mask = 0;
    if (modifiers & Qt::ShiftModifier) {
        mask |= XCB_MOD_MASK_SHIFT;
    }
    if (modifiers & Qt::ControlModifier) {
        mask |= XCB_MOD_MASK_CONTROL;
    }
    if (modifiers & Qt::AltModifier) {
        mask |= XCB_MOD_MASK_1;
    }
    if (modifiers & Qt::MetaModifier) {
        mask |= XCB_MOD_MASK_4;
    }
    return mask;
}

bool x11IsKeypadKeysym(quint32 keysym) {
    return keysym >= XK_KP_Space && keysym <= XK_KP_Equal;
}
