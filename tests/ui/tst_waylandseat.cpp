// A frameless window moved and resized by a Wayland compositor with a real input seat (weston on
// its X11 backend, driven with xdotool): the page's drag request hands the pressed pointer to
// the compositor, which moves the window, and a press at the border lets it resize the window.
// Both need the serial of the press that started them, so only real input shows they work.
// A Wayland client never learns where its window is: the test finds out from where the pointer
// lands in the window after the drag.
#include "ToolRun.h"
#include "browser/FrameResizer.h"
#include "browser/QueryBridge.h"
#include "page/PageRouter.h"
#include "page/TopLevelWindowActions.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWidget>
#include <QWindow>
#include <QtTest>
#include <memory>

namespace {

// Larger than most of weston's 1024x768 output, so its middle lies in the window wherever the
// compositor places it.
const QSize kWindowSize(900, 620);
const QPoint kOutputMiddle(512, 400);

bool xdo(const QStringList& arguments) {
    return xdotool(arguments).exitCode == 0;
}

bool pointerTo(const QPoint& point) {
    return xdo(
        {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
}

// Where the pointer was last seen in the window, in the window's own coordinates.
class PointerInWindow : public QObject {
public:
    explicit PointerInWindow(QWindow* window) : m_window(window) {
        m_window->installEventFilter(this);
    }
    QPoint last() const { return m_last; }
    int presses() const { return m_presses; }
    void forget() { m_last = QPoint(-1, -1); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window) {
            return false;
        }
        if (event->type() == QEvent::Enter) {
            m_last = static_cast<QEnterEvent*>(event)->position().toPoint();
        } else if (event->type() == QEvent::MouseMove ||
                   event->type() == QEvent::MouseButtonPress) {
            m_last = static_cast<QMouseEvent*>(event)->position().toPoint();
            if (event->type() == QEvent::MouseButtonPress) {
                ++m_presses;
            }
        }
        return false;
    }

private:
    QWindow* m_window;
    QPoint m_last{-1, -1};
    int m_presses = 0;
};

}  // namespace

class WaylandSeatTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dragRequestLetsTheCompositorMoveTheWindow();
    void withoutTheDragRequestTheWindowStays();
    void borderPressLetsTheCompositorResizeTheWindow();

private:
    // Points the pointer at the output's middle and waits until the window sees it there; the
    // window's top-left corner on the output, or a null point.
    QPoint findWindow();
    // Moves the pointer next to `screen` and onto it; where the window saw it there, (-1, -1)
    // when it did not.
    QPoint pointerSeenAt(const QPoint& screen);
    bool pressAndWait();

    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<PointerInWindow> m_pointer;
};

void WaylandSeatTest::initTestCase() {
    QVERIFY2(QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
                 !qEnvironmentVariableIsEmpty("DISPLAY"),
             "run under xvfb-run and tests/support/with-weston --seat");
}

void WaylandSeatTest::init() {
    m_window = std::make_unique<QWidget>();
    m_window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    m_window->resize(kWindowSize);
    new FrameResizer(m_window.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_COMPARE(m_window->size(), kWindowSize);
    m_pointer = std::make_unique<PointerInWindow>(m_window->windowHandle());
}

void WaylandSeatTest::cleanup() {
    xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
    m_pointer.reset();
    m_window.reset();
}

QPoint WaylandSeatTest::pointerSeenAt(const QPoint& screen) {
    // Two moves, so the window sees motion even when the pointer is already at `screen`.
    for (const QPoint& point : {screen + QPoint(1, 1), screen}) {
        m_pointer->forget();
        if (!pointerTo(point) ||
            !QTest::qWaitFor([&] { return m_pointer->last() != QPoint(-1, -1); }, 10000)) {
            return QPoint(-1, -1);
        }
    }
    return m_pointer->last();
}

QPoint WaylandSeatTest::findWindow() {
    const QPoint local = pointerSeenAt(kOutputMiddle);
    if (local.x() < 0) {
        return QPoint();
    }
    return kOutputMiddle - local;
}

bool WaylandSeatTest::pressAndWait() {
    const int before = m_pointer->presses();
    if (!xdo({QStringLiteral("mousedown"), QStringLiteral("1")})) {
        return false;
    }
    return QTest::qWaitFor([&] { return m_pointer->presses() > before; }, 10000);
}

void WaylandSeatTest::dragRequestLetsTheCompositorMoveTheWindow() {
    const QPoint origin = findWindow();
    QVERIFY(!origin.isNull());
    QVERIFY(pressAndWait());

    // The page's request, as the page sends it once the pointer has moved a little.
    PageRouter router([](const QString&, const QueryCallbackPtr&) {}, PageRouter::WindowFinder());
    QueryBridge bridge([&](const QString& request, const QueryCallbackPtr& callback) {
        router.route(TopLevelWindowActions::of(m_window.get()), request, callback);
    });
    QSignalSpy replies(&bridge, &QueryBridge::reply);
    bridge.query(QStringLiteral("frame"), 1, QStringLiteral(R"({"funcname":"dragWindow"})"), false);
    QTRY_COMPARE(replies.count(), 1);
    QVERIFY2(replies.first().at(2).toBool(), qPrintable(replies.first().at(4).toString()));

    const QPoint delta(-70, 45);
    QVERIFY(pointerTo(kOutputMiddle + delta / 2));
    QVERIFY(pointerTo(kOutputMiddle + delta));
    // The compositor keeps the release: the window sees the pointer again only after it.
    QVERIFY(xdo({QStringLiteral("mouseup"), QStringLiteral("1")}));

    // The window went with the pointer: the pointer is where it was in the window.
    QTRY_COMPARE(pointerSeenAt(kOutputMiddle + delta), kOutputMiddle - origin);
}

void WaylandSeatTest::withoutTheDragRequestTheWindowStays() {
    // The same pointer path with no request: the window stays, so the check above tells.
    const QPoint origin = findWindow();
    QVERIFY(!origin.isNull());
    QVERIFY(pressAndWait());
    const QPoint delta(-70, 45);
    QVERIFY(pointerTo(kOutputMiddle + delta));
    QVERIFY(xdo({QStringLiteral("mouseup"), QStringLiteral("1")}));
    QTRY_COMPARE(pointerSeenAt(kOutputMiddle + delta), kOutputMiddle + delta - origin);
}

void WaylandSeatTest::borderPressLetsTheCompositorResizeTheWindow() {
    const QPoint origin = findWindow();
    QVERIFY(!origin.isNull());
    // On the right edge, half-way down.
    const QPoint edge = origin + QPoint(kWindowSize.width() - 2, kWindowSize.height() / 2);
    QVERIFY(pointerTo(edge));
    // The press reaches the window before the pointer moves on, as a hand's would.
    QVERIFY(pressAndWait());
    const QPoint delta(-120, 0);
    // The compositor takes the pointer from the press on; the window sees no button of its own.
    QVERIFY(pointerTo(edge + delta / 2));
    QVERIFY(pointerTo(edge + delta));
    QVERIFY(xdo({QStringLiteral("mouseup"), QStringLiteral("1")}));
    QTRY_COMPARE(m_window->size(), kWindowSize + QSize(delta.x(), 0));
}

QTEST_MAIN(WaylandSeatTest)
#include "tst_waylandseat.moc"
