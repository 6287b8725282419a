#include "platform/linux/ClientPointerHints.h"

#include "platform/linux/DesktopPointerStore.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace {

// Null in a program without a GUI application, which has no style hints to change.
QStyleHints* clientStyleHints() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? QGuiApplication::styleHints()
               : nullptr;
}

}  // namespace

bool applyWheelScrollLines(DesktopPointerStore& desktop, int lines) {
    if (lines < 0) {
        return false;
    }
    // Qt's style hints read 0 as "the platform's value", so no scrolling cannot be applied there.
    QStyleHints* hints = lines > 0 ? clientStyleHints() : nullptr;
    if (hints) {
        hints->setWheelScrollLines(lines);
    }
    const bool desktopTookIt = desktop.setWheelScrollLines(lines);
    return hints || desktopTookIt;
}

bool applyDoubleClickInterval(DesktopPointerStore& desktop, int milliseconds) {
    if (milliseconds <= 0) {
        return false;
    }
    QStyleHints* hints = clientStyleHints();
    if (hints) {
        hints->setMouseDoubleClickInterval(milliseconds);
    }
    const bool desktopTookIt = desktop.setDoubleClickInterval(milliseconds);
    return hints || desktopTookIt;
}
