#include "browser/WindowScreenFit.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

WindowScreenFit::WindowScreenFit(QWidget* window, const QSize& wantedMinimum)
    : QObject(window), m_window(window), m_wantedMinimum(wantedMinimum) {
    m_window->installEventFilter(this);
    followScreen(m_window->screen());
    watchNativeWindow();
    fit();
}

QSize WindowScreenFit::fitted(const QSize& wanted, const QSize& available) {
    if (available.isEmpty()) {
        return wanted;
    }
    return wanted.boundedTo(available);
}

void WindowScreenFit::watchNativeWindow() {
    QWindow* native = m_window->windowHandle();
    if (native == m_native) {
        return;
    }
    if (m_native) {
        disconnect(m_native, nullptr, this, nullptr);
        m_native->removeEventFilter(this);
    }
    m_native = native;
    if (m_native) {
        m_native->installEventFilter(this);
        connect(m_native, &QWindow::screenChanged, this, [this](QScreen* screen) {
            followScreen(screen);
            fit();
        });
        followScreen(m_native->screen());
    }
}

void WindowScreenFit::followScreen(QScreen* screen) {
    if (screen == m_screen) {
        return;
    }
    if (m_screen) {
        disconnect(m_screen, nullptr, this, nullptr);
    }
    m_screen = screen;
    if (m_screen) {
        connect(m_screen, &QScreen::availableGeometryChanged, this, &WindowScreenFit::fit);
    }
}

void WindowScreenFit::fit() {
    // The window system sizes a maximised or full-screen window: a least size of the client's
    // could only push it past the area the window system gave it (under a panel).
    if (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        if (!m_wantedMinimum.isEmpty()) {
            m_window->setMinimumSize(0, 0);
        }
        return;
    }
    const QSize available = m_screen ? m_screen->availableGeometry().size() : QSize();
    if (!m_wantedMinimum.isEmpty()) {
        m_window->setMinimumSize(fitted(m_wantedMinimum, available));
    }
    const QSize size = fitted(m_window->size(), available);
    if (size != m_window->size()) {
        m_window->resize(size);
    }
}

bool WindowScreenFit::eventFilter(QObject* watched, QEvent* event) {
    // Into a maximised state at once; out of it only once the window system has confirmed it, as
    // a Wayland compositor holds the window to its maximised size until then.
    if (event->type() == QEvent::WindowStateChange &&
        ((watched == m_native && event->spontaneous()) ||
         (watched == m_window &&
          (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))))) {
        fit();
        return false;
    }
    if (watched == m_window &&
        (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show)) {
        const QPointer<QScreen> before = m_screen;
        watchNativeWindow();
        if (m_screen != before) {
            fit();
        }
    }
    return false;
}
