#pragma once

#include <QRect>
#include <Qt>

// The grab zones along the border of a frameless window: which edges a point is on, and the
// cursor that tells the user what dragging there does.
namespace FrameEdges {

// The width of the grab zone inside each edge of the window.
constexpr int kMargin = 5;

// The edges of rect whose grab zone holds point: within margin of an edge, or within the larger
// corner zone (three margins along both sides of a corner) near one of its corners. No edge for a
// point outside rect, for an empty rect or a margin below 1.
Qt::Edges at(const QRect& rect, const QPoint& point, int margin = kMargin);

// The resize cursor for the edges; Qt::ArrowCursor for none.
Qt::CursorShape cursorFor(Qt::Edges edges);

}  // namespace FrameEdges
