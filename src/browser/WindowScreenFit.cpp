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
    }
    m_native = native;
    if (m_native) {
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
