#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>

class QScreen;
class QWidget;
class QWindow;

// Keeps a top-level window no larger than the available area of its screen (the screen without
// panels and docks): its minimum size is the wanted one cut to that area, and a window larger
// than the area shrinks to it. Follows the window to other screens and the area as it changes.
// While the window system sizes the window (maximised, full screen) it has no least size: on
// Wayland the screen's area is the whole output, larger than what the compositor gives.
class WindowScreenFit : public QObject {
    Q_OBJECT
public:
    // Lives as a child of window; sets its minimum size (wantedMinimum cut to the screen) and cuts
    // its current size. An empty wantedMinimum sets no minimum.
    WindowScreenFit(QWidget* window, const QSize& wantedMinimum);

    // wanted, no wider and no higher than available; wanted as it is when available is empty
    // (a screen that reports no area yet).
    static QSize fitted(const QSize& wanted, const QSize& available);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchNativeWindow();
    void followScreen(QScreen* screen);
    void fit();

    QWidget* m_window;
    QSize m_wantedMinimum;
    QPointer<QWindow> m_native;
    QPointer<QScreen> m_screen;
};
