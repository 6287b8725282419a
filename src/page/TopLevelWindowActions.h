#pragma once

#include "page/WindowActions.h"

#include <QObject>
#include <QRect>

class QWidget;

// The window commands of a top-level window, kept as a child of that window so that each window
// remembers its own geometry from before it was maximised. Where the window system places
// windows itself (Wayland), maximising and restoring go through the window state, so the
// compositor fits the window to its work area, and a move changes only the size.
class TopLevelWindowActions : public QObject, public WindowActions {
    Q_OBJECT
public:
    // The actions of the top-level window of widget, made on first use; null without a widget.
    static TopLevelWindowActions* of(QWidget* widget);

    void maximise() override;
    void restore() override;
    bool move(const MoveCommand& command) override;
    void toggleMinimised() override;
    bool startDrag() override;

    // The geometry the last maximise remembered; null before any.
    QRect normalGeometry() const { return m_normalGeometry; }

private:
    explicit TopLevelWindowActions(QWidget* window);

    QWidget* m_window;
    QRect m_normalGeometry;
    // False on Wayland: a position asked for is ignored there.
    bool m_canPlace;
};
