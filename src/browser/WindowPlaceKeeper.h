#pragma once

#include <QObject>

class QWidget;

// Keeps a top-level window where it was when it is shown again after being hidden (closed to the
// tray, hidden by the page). A window mapped without a position of its own is placed anew by the
// window manager, as if it were a new window; this one asks for its last place each time but the
// first, when the window manager still chooses. On Wayland, where the compositor alone places
// windows and no client knows its position, it does nothing.
class WindowPlaceKeeper : public QObject {
    Q_OBJECT
public:
    // Lives as a child of window.
    explicit WindowPlaceKeeper(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    bool m_shownBefore = false;
};
