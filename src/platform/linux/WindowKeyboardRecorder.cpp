#include "platform/linux/WindowKeyboardRecorder.h"

#include "platform/linux/XKeycode.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QThread>
#include <QWindow>

WindowKeyboardRecorder::WindowKeyboardRecorder(QObject* parent) : KeyboardRecorder(parent) {}

WindowKeyboardRecorder::~WindowKeyboardRecorder() {
    stop();
}

bool WindowKeyboardRecorder::start(QString* error) {
    Q_ASSERT(QThread::currentThread() == thread());
    stop();
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application) {
        if (error) {
            *error = QStringLiteral("there is no window to record keys in (no GUI application)");
        }
        return false;
    }
    if (QGuiApplication::topLevelWindows().isEmpty()) {
        if (error) {
            *error = QStringLiteral("there is no window to record keys in");
        }
        return false;
    }
    application->installEventFilter(this);
    m_recording = true;
    return true;
}

void WindowKeyboardRecorder::stop() {
    if (!m_recording) {
        return;
    }
    m_recording = false;
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
}

bool WindowKeyboardRecorder::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // A key event reaches its window once, then the widgets the window hands it to: only the
    // window's delivery counts, or one key would be recorded several times.
    if (!m_recording || (type != QEvent::KeyPress && type != QEvent::KeyRelease) ||
        !watched->isWindowType()) {
        return false;
    }
    const auto* keyEvent = static_cast<const QKeyEvent*>(event);
    // On X11 and Wayland Qt's native scan code is the X key code. Events made up by a program
    // carry none: no key was typed.
    const int linuxKeyCode = linuxKeyCodeOfXKeycode(static_cast<int>(keyEvent->nativeScanCode()));
    if (linuxKeyCode <= 0) {
        return false;
    }
    // Auto-repeat comes as release and press pairs; only the press is a repeat of the held key.
    if (keyEvent->isAutoRepeat() && type == QEvent::KeyRelease) {
        return false;
    }
    emit key(linuxKeyCode, type == QEvent::KeyPress);
    return false;
}
