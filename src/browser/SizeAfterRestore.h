#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>

class QWidget;
class QWindow;

// Gives a maximised or full-screen window a new size once the window system has taken it back to
// the normal state. A Wayland compositor holds such a window to the size it configured until the
// client has seen the new state; a size given before that breaks the client's connection.
class SizeAfterRestore : public QObject {
    Q_OBJECT
public:
    // Clears the window's maximised and full-screen states and waits, as a child of window, for
    // the window system to confirm; a later wait replaces this one, and the window maximised
    // again drops it.
    static void apply(QWidget* window, const QSize& size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SizeAfterRestore(QWidget* window, QWindow* native, const QSize& size);

    QWidget* m_window;
    QPointer<QWindow> m_native;
    QSize m_size;
};
