/*
 * Carries out the page's window commands on the top-level window of the widget it is given. Every
 * sizing asks for the outer size and subtracts whatever frame the window system adds around the
 * widget. A minimised or maximised window is brought back to the normal state before it is placed.
 * Resizing a maximised or full-screen window goes through SizeAfterRestore, so the size is given
 * only after the window system confirms the normal state.
 */
#include "browser/WindowPlacement.h"

#include "browser/SizeAfterRestore.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace WindowPlacement {

namespace {

void setOuterSize(QWidget* window, int width, int height) {
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    // For example, a frame of 1010x700 around an inner 1000x670 gives extras of 10 and 30, so a
    // request of 800x600 resizes to 790x570. The qMax keeps each side at least 1.
    const int extraWidth = frame.width() - inner.width();
    const int extraHeight = frame.height() - inner.height();
    window->resize(qMax(1, width - extraWidth), qMax(1, height - extraHeight));
}

void setOuterGeometry(QWidget* window, int left, int top, int width, int height) {
    window->move(left, top);
    setOuterSize(window, width, height);
}

}  // namespace

bool canPlaceWindows() {
    // Any platform whose name begins with "wayland" counts as Wayland.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void move(QWidget* window, const MoveCommand& command) {
    if (!window) {
        return;
    }
    window = window->window();
    // The frame is read before any state change. A restored window therefore keeps the corner it
    // had while minimised or maximised, and the offsets go unused.
    const QRect frame = window->frameGeometry();
    if (window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) {
        window->setWindowState(window->windowState() &
                               ~(Qt::WindowMinimized | Qt::WindowMaximized));
        setOuterGeometry(window, frame.left(), frame.top(), command.width, command.height);
        window->show();
        return;
    }
    // A normal window shifts by the offsets, so a left edge of 100 with dx of -20 moves to 80.
    setOuterGeometry(window, frame.left() + command.dx, frame.top() + command.dy, command.width,
                     command.height);
}

void resize(QWidget* window, int width, int height) {
    if (!window) {
        return;
    }
    window = window->window();
    // A minimised window is shown again before its maximised or full-screen state is checked.
    if (window->windowState() & Qt::WindowMinimized) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
    }
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        // A frameless window: its outer size is its size.
        SizeAfterRestore::apply(window, QSize(qMax(1, width), qMax(1, height)));
        return;
    }
    setOuterSize(window, width, height);
}

void toggleMinimised(QWidget* window) {
    if (!window) {
        return;
    }
    window = window->window();
    if (window->windowState() & Qt::WindowMinimized) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        return;
    }
    // The attribute is set only around this state change and is cleared right after it, so later
    // shows are not affected.
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    window->setWindowState(window->windowState() | Qt::WindowMinimized);
    window->setAttribute(Qt::WA_ShowWithoutActivating, false);
}

bool startSystemMove(QWidget* window) {
    if (!window) {
        return false;
    }
    QWindow* native = window->window()->windowHandle();
    // A move started after the release would follow the pointer until the next click.
    if (!native || !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        return false;
    }
    return native->startSystemMove();
}

}  // namespace WindowPlacement
