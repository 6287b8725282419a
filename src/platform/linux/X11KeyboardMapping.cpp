#include "platform/linux/X11KeyboardMapping.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

struct FreeDeleter {
    void operator()(void* reply) const { std::free(reply); }
};

}  // namespace

X11KeyboardMapping::X11KeyboardMapping(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    m_minKeycode = setup->min_keycode;
    const auto count = static_cast<quint8>(setup->max_keycode - setup->min_keycode + 1);
    const auto keyboardCookie = xcb_get_keyboard_mapping(connection, m_minKeycode, count);
    const auto modifierCookie = xcb_get_modifier_mapping(connection);

    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, FreeDeleter> keyboard(
        xcb_get_keyboard_mapping_reply(connection, keyboardCookie, nullptr));
    if (keyboard) {
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(keyboard.get());
        m_keysymsPerKeycode = keyboard->keysyms_per_keycode;
        m_keysyms.assign(keysyms,
                         keysyms + xcb_get_keyboard_mapping_keysyms_length(keyboard.get()));
    }
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, FreeDeleter> modifiers(
        xcb_get_modifier_mapping_reply(connection, modifierCookie, nullptr));
    if (modifiers) {
        const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(modifiers.get());
        m_keycodesPerModifier = modifiers->keycodes_per_modifier;
        m_modifierKeycodes.assign(
            keycodes, keycodes + xcb_get_modifier_mapping_keycodes_length(modifiers.get()));
    }
}

std::optional<X11KeyboardMapping::Key> X11KeyboardMapping::keyFor(quint32 keysym) const {
    if (keysym == 0 || m_keysymsPerKeycode == 0) {
        return std::nullopt;
    }
    const auto keycodes = static_cast<int>(m_keysyms.size()) / m_keysymsPerKeycode;
    for (int level = 0; level < m_keysymsPerKeycode; ++level) {
        for (int index = 0; index < keycodes; ++index) {
            if (m_keysyms[static_cast<size_t>(index * m_keysymsPerKeycode + level)] == keysym) {
                return Key{static_cast<quint8>(m_minKeycode + index), level};
            }
        }
    }
    return std::nullopt;
}

quint16 X11KeyboardMapping::modifierMaskFor(quint32 keysym) const {
    quint16 mask = 0;
    for (size_t slot = 0; slot < m_modifierKeycodes.size(); ++slot) {
        const quint8 keycode = m_modifierKeycodes[slot];
        if (keycode == 0 || keycode < m_minKeycode || m_keysymsPerKeycode == 0) {
            continue;
        }
        const size_t first = static_cast<size_t>(keycode - m_minKeycode) * m_keysymsPerKeycode;
        for (int level = 0; level < m_keysymsPerKeycode && first + level < m_keysyms.size();
             ++level) {
            if (m_keysyms[first + level] == keysym) {
                mask |= static_cast<quint16>(1u << (slot / m_keycodesPerModifier));
            }
        }
    }
    return mask;
}
