/*
 * Tracks the keys of one device that are held down and builds the report for the kind of key that
 * changed. press records a key with its action, and release drops it. Each then rebuilds the
 * report from only the held entries of that same kind, so keyboard keys and mouse buttons held
 * together are sent in separate reports.
 */
#include "HeldKeys.h"

#include <algorithm>

namespace {

constexpr int kFirstModifier = 0xE0;
constexpr int kLastModifier = 0xE7;
constexpr int kMaxKeysInReport = 6;

}  // namespace

// A key already held keeps the action it was pressed with, and the repeat press sends nothing. Off
// and Own actions are never recorded.
std::optional<HeldKeys::Report> HeldKeys::press(int key, const KeyAction& action) {
    const bool held = std::any_of(m_held.begin(), m_held.end(),
                                  [key](const auto& entry) { return entry.first == key; });
    if (held || action.kind == KeyAction::Kind::Off || action.kind == KeyAction::Kind::Own) {
        return std::nullopt;
    }
    m_held.emplace_back(key, action);
    return report(action.kind);
}

// The report's kind comes from the action stored at press time, so a key-map change while the key
// is down does not change what its release sends.
std::optional<HeldKeys::Report> HeldKeys::release(int key) {
    const auto it = std::find_if(m_held.begin(), m_held.end(),
                                 [key](const auto& entry) { return entry.first == key; });
    if (it == m_held.end()) {
        return std::nullopt;
    }
    const KeyAction::Kind kind = it->second.kind;
    m_held.erase(it);
    return report(kind);
}

// Modifiers 0xE0..0xE7 set bits 0..7 of byte 0; for example 0xE1 sets 0x02. Other usages fill
// bytes 2..7 in press order, and a seventh is left out. A media report carries the last held media
// key in the list. Button codes 1..5 set bits 0..4. Once nothing of the kind is held, only the tag
// in byte 1 remains.
HeldKeys::Report HeldKeys::report(KeyAction::Kind kind) const {
    Report bytes{};
    int keys = 0;
    for (const auto& [key, action] : m_held) {
        if (action.kind != kind) {
            continue;
        }
        if (kind == KeyAction::Kind::Keyboard) {
            if (action.code >= kFirstModifier && action.code <= kLastModifier) {
                bytes[0] |= static_cast<unsigned char>(1u << (action.code - kFirstModifier));
            } else if (keys < kMaxKeysInReport) {
                bytes[2 + keys++] = static_cast<unsigned char>(action.code);
            }
        } else if (kind == KeyAction::Kind::Media) {
            bytes[2] = static_cast<unsigned char>(action.code);
        } else if (kind == KeyAction::Kind::Button) {
            bytes[2] |= static_cast<unsigned char>(1u << (action.code - 1));
        }
    }
    if (kind == KeyAction::Kind::Media) {
        bytes[1] = 0x0C;
    } else if (kind == KeyAction::Kind::Button) {
        bytes[1] = 0x09;
    }
    return bytes;
}
