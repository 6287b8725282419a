#pragma once

class DesktopPointerStore;

// Wheel lines and double-click time reach this program's own widgets through Qt's style hints and
// the desktop's store where it takes them; each returns whether either applied the value.
bool applyWheelScrollLines(DesktopPointerStore& desktop, int lines);
bool applyDoubleClickInterval(DesktopPointerStore& desktop, int milliseconds);
