#include "page/TopLevelWindowActions.h"

#include "browser/WindowPlacement.h"

#include <QScreen>
#include <QWidget>

TopLevelWindowActions::TopLevelWindowActions(QWidget* window) : QObject(window), m_window(window) {}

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
    // The window's own screen: its minimum size fits that one.
    if (QScreen* screen = m_window->screen()) {
        m_window->setGeometry(screen->availableGeometry());
    }
}

void TopLevelWindowActions::restore() {
    m_window->setGeometry(m_normalGeometry);
}

void TopLevelWindowActions::move(const MoveCommand& command) {
    WindowPlacement::move(m_window, command);
}

void TopLevelWindowActions::toggleMinimised() {
    WindowPlacement::toggleMinimised(m_window);
}

bool TopLevelWindowActions::startDrag() {
    return WindowPlacement::startSystemMove(m_window);
}
