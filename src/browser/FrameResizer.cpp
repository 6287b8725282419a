#include "browser/FrameResizer.h"

#include "browser/FrameEdges.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

FrameResizer::FrameResizer(QWidget* window) : QObject(window), m_window(window) {
    m_window->installEventFilter(this);
    watchNativeWindow();
}

FrameResizer::~FrameResizer() {
    showCursorFor({});
}

void FrameResizer::watchNativeWindow() {
    QWindow* native = m_window->windowHandle();
    if (native == m_native) {
        return;
    }
    if (m_native) {
        m_native->removeEventFilter(this);
    }
    m_native = native;
    if (m_native) {
        m_native->installEventFilter(this);
    }
}

Qt::Edges FrameResizer::edgesAt(const QPoint& position) const {
    // A window that fills the screen, or cannot change its size, has nothing to grab.
    if (!m_native || m_window->minimumSize() == m_window->maximumSize() ||
        (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        return {};
    }
    return FrameEdges::at(QRect(QPoint(0, 0), m_native->size()), position);
}

void FrameResizer::showCursorFor(Qt::Edges edges) {
    if (edges == m_cursorEdges) {
        return;
    }
    // An override cursor, since the page sets the cursor of the widget under the pointer anew
    // with every move.
    const QCursor cursor(FrameEdges::cursorFor(edges));
    if (!m_cursorEdges) {
        QGuiApplication::setOverrideCursor(cursor);
    } else if (edges) {
        QGuiApplication::changeOverrideCursor(cursor);
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
    m_cursorEdges = edges;
}

bool FrameResizer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        switch (event->type()) {
            case QEvent::WinIdChange:
            case QEvent::Show:
                watchNativeWindow();
                break;
            case QEvent::Hide:
                showCursorFor({});
                break;
            default:
                break;
        }
        return false;
    }
    if (watched != m_native) {
        return false;
    }
    switch (event->type()) {
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A drag that began inside the page keeps the page's cursor.
            if (mouse->buttons() == Qt::NoButton) {
                showCursorFor(edgesAt(mouse->position().toPoint()));
            }
            return false;
        }
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const Qt::Edges edges = edgesAt(mouse->position().toPoint());
            if (mouse->button() != Qt::LeftButton || !edges) {
                return false;
            }
            showCursorFor({});
            // Where the window system cannot resize, the press goes to the page as before.
            return m_native->startSystemResize(edges);
        }
        case QEvent::Leave:
            showCursorFor({});
            return false;
        default:
            return false;
    }
}
