#include "platform/GlobalHotKeyRule.h"

namespace {

bool typesNothing(Qt::Key key) {
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        return true;
    }
    // Qt numbers the multimedia and launch keys (Back, volume, play, next, mail, ...) in one
    // block; the compose, input-method and dead keys that follow it type.
    if (key >= Qt::Key_Back && key <= Qt::Key_Redo) {
        return true;
    }
    return key == Qt::Key_Pause || key == Qt::Key_Print;
}

}  // namespace

bool isGlobalHotKeyAllowed(const QKeySequence& sequence) {
    if (sequence.count() != 1) {
        return false;
    }
    const QKeyCombination combination = sequence[0];
    constexpr Qt::KeyboardModifiers kCommandModifiers =
        Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (combination.keyboardModifiers() & kCommandModifiers) {
        return true;
    }
    return typesNothing(combination.key());
}
