#pragma once

#include <QString>

// The kind of desktop session this program runs in. Every desktop service (hot keys, key
// recording, pointer settings, window activation) picks its implementation from it, in one place.
struct DesktopSession {
    // How this program's windows reach the screen, as Qt connected them.
    enum class Display { X11, Wayland, None };
    // Whose settings and services the session offers.
    enum class Desktop { Gnome, Kde, Other };

    Display display = Display::None;
    Desktop desktop = Desktop::Other;

    // From Qt's platform plugin (xcb, wayland, anything else) and XDG_CURRENT_DESKTOP. Without a
    // GUI application the display is None.
    static DesktopSession current();
    // The same decision for given values, so that it can be tested.
    static DesktopSession from(const QString& qtPlatformName, const QString& currentDesktop);
};
