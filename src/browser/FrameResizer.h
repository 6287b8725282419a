#pragma once

#include <QObject>
#include <QPointer>
#include <Qt>

class QWidget;
class QWindow;

// Lets a frameless top-level window be resized from the grab zones along its border
// (FrameEdges): over them the pointer takes the resize cursor, and a left press there hands the
// resize to the window system (QWindow::startSystemResize: X11 window managers with
// _NET_WM_MOVERESIZE, Wayland compositors). It watches the native window, which receives every
// mouse event before the page's widgets do, so the page that covers the window needs no gap.
class FrameResizer : public QObject {
    Q_OBJECT
public:
    // Lives as a child of window.
    explicit FrameResizer(QWidget* window);
    ~FrameResizer() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchNativeWindow();
    Qt::Edges edgesAt(const QPoint& position) const;
    void showCursorFor(Qt::Edges edges);

    QWidget* m_window;
    QPointer<QWindow> m_native;
    // The edges whose cursor overrides the page's own; none while the page's cursor shows.
    Qt::Edges m_cursorEdges;
};
