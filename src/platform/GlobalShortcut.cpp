#include "platform/GlobalShortcut.h"

#include "platform/GlobalHotKeyRule.h"

bool GlobalShortcut::setShortcut(const QKeySequence& sequence) {
    // Checked here, above every implementation: none may take a key that types.
    if (!isGlobalHotKeyAllowed(sequence)) {
        releaseAndRemember(sequence);
        m_registeredWhenResumed = false;
        return false;
    }
    const bool registered = grabForDesktop(sequence);
    if (m_suspended) {
        // Tried, so the answer is true, then let go until the suspension ends.
        m_registeredWhenResumed = registered;
        releaseAndRemember(sequence);
    }
    return registered;
}

void GlobalShortcut::setSuspended(bool suspended) {
    if (suspended == m_suspended) {
        return;
    }
    if (suspended) {
        m_registeredWhenResumed = holdsKey();
        m_suspended = true;
        releaseAndRemember(shortcut());
        return;
    }
    m_suspended = false;
    // Another program may have taken the key meanwhile; then it is no longer registered.
    if (m_registeredWhenResumed) {
        grabForDesktop(shortcut());
    }
}
