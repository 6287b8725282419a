/*
 * Pure geometry with no state: at classifies a point against the edges of a rect, and cursorFor
 * maps that result to a resize cursor.
 */
#include "browser/FrameEdges.h"

namespace FrameEdges {

Qt::Edges at(const QRect& rect, const QPoint& point, int margin) {
    if (margin < 1 || rect.isEmpty() || !rect.contains(point)) {
        return {};
    }
    // A small window keeps at least its middle third for the page.
    const int edge = qMin(margin, qMin(rect.width(), rect.height()) / 3);
    if (edge < 1) {
        return {};
    }
    // For a 300 by 200 rect and margin 5: edge is 5 and corner is 15, so point (10, 2) is not near
    // the left edge, but it is near the top with fromLeft below 15, giving left and top.
    const int corner = qMin(3 * edge, qMin(rect.width(), rect.height()) / 3);
    const int fromLeft = point.x() - rect.left();
    // QRect::right() is the last column inside the rect, so fromRight is 0 on that column.
    const int fromRight = rect.right() - point.x();
    const int fromTop = point.y() - rect.top();
    const int fromBottom = rect.bottom() - point.y();
    const bool nearLeft = fromLeft < edge;
    const bool nearRight = fromRight < edge;
    const bool nearTop = fromTop < edge;
    const bool nearBottom = fromBottom < edge;
    if (!nearLeft && !nearRight && !nearTop && !nearBottom) {
        return {};
    }
    Qt::Edges edges;
    // On one edge, the corner zone reaches further along it.
    if (nearLeft || (fromLeft < corner && (nearTop || nearBottom))) {
        edges |= Qt::LeftEdge;
    } else if (nearRight || (fromRight < corner && (nearTop || nearBottom))) {
        edges |= Qt::RightEdge;
    }
    if (nearTop || (fromTop < corner && (nearLeft || nearRight))) {
        edges |= Qt::TopEdge;
    } else if (nearBottom || (fromBottom < corner && (nearLeft || nearRight))) {
        edges |= Qt::BottomEdge;
    }
    return edges;
}

Qt::CursorShape cursorFor(Qt::Edges edges) {
    // Both axes mean a corner: top-left and bottom-right get the descending diagonal cursor, the
    // other two corners the ascending one.
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool descending =
            edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
        return descending ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    if (horizontal) {
        return Qt::SizeHorCursor;
    }
    if (vertical) {
        return Qt::SizeVerCursor;
    }
    return Qt::ArrowCursor;
}

}  // namespace FrameEdges
