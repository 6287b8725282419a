#include "browser/SizeAfterRestore.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

constexpr Qt::WindowStates kSizedBySystem = Qt::WindowMaximized | Qt::WindowFullScreen;

}  // namespace

SizeAfterRestore::SizeAfterRestore(QWidget* window, QWindow* native, const QSize& size)
    : QObject(window), m_window(window), m_native(native), m_size(size) {
    m_native->installEventFilter(this);
}

void SizeAfterRestore::apply(QWidget* window, const QSize& size) {
    const auto waiting =
        window->findChildren<SizeAfterRestore*>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(waiting);
    QWindow* native = window->windowHandle();
    window->setWindowState(window->windowState() & ~kSizedBySystem);
    if (!native) {
        // Not shown yet: nothing holds the window to a size.
        window->resize(size);
        return;
    }
    new SizeAfterRestore(window, native, size);
}

bool SizeAfterRestore::eventFilter(QObject* watched, QEvent* event) {
    // The window system's state change comes as a spontaneous event to the native window once
    // the compositor's new configuration has been taken on.
    if (watched != m_native || event->type() != QEvent::WindowStateChange ||
        !event->spontaneous()) {
        return false;
    }
    m_native->removeEventFilter(this);
    if (m_window->windowState() & kSizedBySystem) {
        deleteLater();
        return false;
    }
    // The normal size the compositor's configuration brings comes right after this event; the
    // new size goes after it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_window->resize(m_size);
            deleteLater();
        },
        Qt::QueuedConnection);
    return false;
}
