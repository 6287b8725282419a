// The grab zones along a frameless window's border, and the cursor each one shows.
#include "browser/FrameEdges.h"
#include "browser/WindowScreenFit.h"

#include <QtTest>

// QTest data columns need these types registered as metatypes.
Q_DECLARE_METATYPE(Qt::Edges)
Q_DECLARE_METATYPE(Qt::CursorShape)

class FrameEdgesTest : public QObject {
    Q_OBJECT

private slots:
    void at_data();
    void at();
    void cursorFor_data();
    void cursorFor();
    void fitted_data();
    void fitted();
};

void FrameEdgesTest::at_data() {
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("margin");
    QTest::addColumn<Qt::Edges>("edges");

    // With margin 5, the zones are x 0..4 and 795..799, and y 0..4 and 595..599.
    const QRect window(0, 0, 800, 600);  // right() 799, bottom() 599
    const Qt::Edges none;
    QTest::newRow("middle") << window << QPoint(400, 300) << 5 << none;
    QTest::newRow("left edge, first pixel")
        << window << QPoint(0, 300) << 5 << Qt::Edges(Qt::LeftEdge);
    QTest::newRow("left edge, last pixel of the margin")
        << window << QPoint(4, 300) << 5 << Qt::Edges(Qt::LeftEdge);
    QTest::newRow("just inside the left margin") << window << QPoint(5, 300) << 5 << none;
    QTest::newRow("right edge, last pixel")
        << window << QPoint(799, 300) << 5 << Qt::Edges(Qt::RightEdge);
    QTest::newRow("right edge, first pixel of the margin")
        << window << QPoint(795, 300) << 5 << Qt::Edges(Qt::RightEdge);
    QTest::newRow("just inside the right margin") << window << QPoint(794, 300) << 5 << none;
    QTest::newRow("top edge") << window << QPoint(400, 0) << 5 << Qt::Edges(Qt::TopEdge);
    // 597 lies in 595..599, the bottom band.
    QTest::newRow("bottom edge") << window << QPoint(400, 597) << 5 << Qt::Edges(Qt::BottomEdge);
    QTest::newRow("top-left corner") << window << QPoint(0, 0) << 5 << (Qt::LeftEdge | Qt::TopEdge);
    QTest::newRow("top-right corner")
        << window << QPoint(799, 2) << 5 << (Qt::RightEdge | Qt::TopEdge);
    QTest::newRow("bottom-left corner")
        << window << QPoint(3, 599) << 5 << (Qt::LeftEdge | Qt::BottomEdge);
    QTest::newRow("bottom-right corner")
        << window << QPoint(799, 599) << 5 << (Qt::RightEdge | Qt::BottomEdge);
    // Along an edge, the corner zone reaches three margins from the corner.
    QTest::newRow("top edge within the corner zone")
        << window << QPoint(14, 1) << 5 << (Qt::LeftEdge | Qt::TopEdge);
    QTest::newRow("top edge past the corner zone")
        << window << QPoint(15, 1) << 5 << Qt::Edges(Qt::TopEdge);
    // 599 − 586 = 13, which is under 15, so this is the corner. At 584 the distance is 15, which
    // leaves only the right edge.
    QTest::newRow("right edge within the corner zone")
        << window << QPoint(797, 586) << 5 << (Qt::RightEdge | Qt::BottomEdge);
    QTest::newRow("right edge past the corner zone")
        << window << QPoint(797, 584) << 5 << Qt::Edges(Qt::RightEdge);
    // (10,10) is within corner distance on both axes but on no edge, so it gives none.
    QTest::newRow("corner zone needs the edge") << window << QPoint(10, 10) << 5 << none;

    // Positions are those of the rectangle, wherever it lies.
    const QRect placed(100, 50, 400, 300);
    QTest::newRow("moved rectangle, its left edge")
        << placed << QPoint(101, 200) << 5 << Qt::Edges(Qt::LeftEdge);
    QTest::newRow("moved rectangle, left of it") << placed << QPoint(99, 200) << 5 << none;
    QTest::newRow("moved rectangle, its bottom-right")
        << placed << QPoint(499, 349) << 5 << (Qt::RightEdge | Qt::BottomEdge);
    // Points just outside the rectangle, even adjacent to it, belong to no zone.
    QTest::newRow("outside below") << window << QPoint(400, 600) << 5 << none;
    QTest::newRow("outside right") << window << QPoint(800, 300) << 5 << none;

    QTest::newRow("wider margin") << window << QPoint(9, 300) << 10 << Qt::Edges(Qt::LeftEdge);
    // A margin of zero or less gives no zone at all, even at a corner.
    QTest::newRow("no margin") << window << QPoint(0, 0) << 0 << none;
    QTest::newRow("negative margin") << window << QPoint(0, 0) << -3 << none;
    QTest::newRow("empty rectangle") << QRect(0, 0, 0, 0) << QPoint(0, 0) << 5 << none;
    // A tiny window keeps its middle third for the page.
    QTest::newRow("tiny window, its middle") << QRect(0, 0, 9, 9) << QPoint(4, 4) << 5 << none;
    // By these rows, a 9-wide window still gives x 2 a left zone but leaves x 4 free. A 2×2 window
    // has no zone even at its corner.
    QTest::newRow("tiny window, its left")
        << QRect(0, 0, 9, 300) << QPoint(2, 150) << 5 << Qt::Edges(Qt::LeftEdge);
    QTest::newRow("too small for any margin") << QRect(0, 0, 2, 2) << QPoint(0, 0) << 5 << none;
}

void FrameEdgesTest::at() {
    QFETCH(QRect, rect);
    QFETCH(QPoint, point);
    QFETCH(int, margin);
    QFETCH(Qt::Edges, edges);
    QCOMPARE(FrameEdges::at(rect, point, margin), edges);
}

// Opposite corners share a diagonal: top-left and bottom-right get SizeFDiagCursor, and the other
// two get SizeBDiagCursor.
void FrameEdgesTest::cursorFor_data() {
    QTest::addColumn<Qt::Edges>("edges");
    QTest::addColumn<Qt::CursorShape>("shape");

    QTest::newRow("none") << Qt::Edges() << Qt::ArrowCursor;
    QTest::newRow("left") << Qt::Edges(Qt::LeftEdge) << Qt::SizeHorCursor;
    QTest::newRow("right") << Qt::Edges(Qt::RightEdge) << Qt::SizeHorCursor;
    QTest::newRow("top") << Qt::Edges(Qt::TopEdge) << Qt::SizeVerCursor;
    QTest::newRow("bottom") << Qt::Edges(Qt::BottomEdge) << Qt::SizeVerCursor;
    QTest::newRow("top-left") << (Qt::LeftEdge | Qt::TopEdge) << Qt::SizeFDiagCursor;
    QTest::newRow("bottom-right") << (Qt::RightEdge | Qt::BottomEdge) << Qt::SizeFDiagCursor;
    QTest::newRow("top-right") << (Qt::RightEdge | Qt::TopEdge) << Qt::SizeBDiagCursor;
    QTest::newRow("bottom-left") << (Qt::LeftEdge | Qt::BottomEdge) << Qt::SizeBDiagCursor;
}

void FrameEdgesTest::cursorFor() {
    QFETCH(Qt::Edges, edges);
    QFETCH(Qt::CursorShape, shape);
    QCOMPARE(FrameEdges::cursorFor(edges), shape);
}

// Each dimension is capped separately by the available size. QSize() is invalid (−1, −1), and with
// it the wanted size is kept.
void FrameEdgesTest::fitted_data() {
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("fits") << QSize(1200, 760) << QSize(1920, 1040) << QSize(1200, 760);
    // Only the height is cut, from 760 to 720; the width 1200 fits in 1280.
    QTest::newRow("too high") << QSize(1200, 760) << QSize(1280, 720) << QSize(1200, 720);
    QTest::newRow("too wide and high") << QSize(1200, 760) << QSize(1024, 600) << QSize(1024, 600);
    QTest::newRow("exactly the area") << QSize(1280, 720) << QSize(1280, 720) << QSize(1280, 720);
    QTest::newRow("screen without an area yet") << QSize(1200, 760) << QSize() << QSize(1200, 760);
}

void FrameEdgesTest::fitted() {
    QFETCH(QSize, wanted);
    QFETCH(QSize, available);
    QFETCH(QSize, expected);
    QCOMPARE(WindowScreenFit::fitted(wanted, available), expected);
}

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(FrameEdgesTest)
#include "tst_frameedges.moc"
