#pragma once

#include <QByteArray>
#include <QtGlobal>

struct xcb_connection_t;

// Qt's own connection to the X server when the program's windows are on X11; null otherwise
// (offscreen or Wayland platform, or no GUI application). Key grabs made through it deliver their
// key presses to Qt's native event filters.
xcb_connection_t* qtX11Connection();

// The root window of the screen Qt opened; only meaningful while qtX11Connection() is not null.
quint32 qtX11RootWindow();

// The name of the display Qt opened (":0"), so that a second connection watches the desktop the
// program's windows are on; empty without one.
QByteArray qtDisplayName();
