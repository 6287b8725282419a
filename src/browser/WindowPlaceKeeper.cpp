#include "browser/WindowPlaceKeeper.h"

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
    if (m_shownBefore && native) {
        // Naming the position, even the same one, makes it the window's own: it goes with the
        // map request, and the window manager keeps it.
        native->setPosition(native->position());
    }
    m_shownBefore = true;
    return false;
}
