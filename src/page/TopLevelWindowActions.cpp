#include "page/TopLevelWindowActions.h"

#include "browser/WindowPlacement.h"

#include <QScreen>
#include <QWidget>

TopLevelWindowActions::TopLevelWindowActions(QWidget* window)
    : QObject(window), m_window(window), m_canPlace(WindowPlacement::canPlaceWindows()) {}

TopLevelWindowActions* TopLevelWindowActions::of(QWidget* widget) {
    if (!widget) {
        return nullptr;
    }
    QWidget* window = widget->window();
    auto* actions =
        window->findChild<TopLevelWindowActions*>(QString(), Qt::FindDirectChildrenOnly);
    return actions ? actions : new TopLevelWindowActions(window);
}

void TopLevelWindowActions::maximise() {
    m_normalGeometry = m_window->geometry();
    if (!m_canPlace) {
        // The compositor knows the panels; the screen's area here is the whole output.
        m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) |
                                 Qt::WindowMaximized);
        return;
    }
    // The window's own screen: its minimum size fits that one.
    if (QScreen* screen = m_window->screen()) {
        m_window->setGeometry(screen->availableGeometry());
    }
}

void TopLevelWindowActions::restore() {
    if (!m_canPlace) {
        // The compositor gives the window back the size it had before.
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMaximized);
        return;
    }
    m_window->setGeometry(m_normalGeometry);
}

bool TopLevelWindowActions::move(const MoveCommand& command) {
    if (m_canPlace) {
        WindowPlacement::move(m_window, command);
        return true;
    }
    WindowPlacement::resize(m_window, command.width, command.height);
    return command.dx == 0 && command.dy == 0;
}

void TopLevelWindowActions::toggleMinimised() {
    WindowPlacement::toggleMinimised(m_window);
}

bool TopLevelWindowActions::startDrag() {
    return WindowPlacement::startSystemMove(m_window);
}
