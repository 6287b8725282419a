#include "browser/WindowPlaceKeeper.h"

#include "browser/WindowPlacement.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

WindowPlaceKeeper::WindowPlaceKeeper(QWidget* window) : QObject(window), m_window(window) {
    m_window->installEventFilter(this);
}

bool WindowPlaceKeeper::eventFilter(QObject* watched, QEvent* event) {
    // The widget's own show event comes before its native window is mapped.
    if (watched != m_window || event->type() != QEvent::Show || event->spontaneous()) {
        return false;
    }
    QWindow* native = m_window->windowHandle();
    // Where the compositor alone places windows, the position Qt reports is no place on the
    // screen, and asking for it would only be ignored.
    if (m_shownBefore && native && WindowPlacement::canPlaceWindows()) {
        // Naming the position, even the same one, makes it the window's own: it goes with the
        // map request, and the window manager keeps it.
        native->setPosition(native->position());
    }
    m_shownBefore = true;
    return false;
}
