// The real client's window on a Wayland compositor with a real input seat (weston on its X11
// backend inside Xvfb, the pointer driven with xdotool), its page driven over DevTools: the
// page's maximise fills the compositor's work area and its restore gives the size back, a move
// changes the size and answers a failure for the position it cannot set, a title-bar drag is
// carried by the compositor, and a drag the compositor cannot take is never a silent success.
// A Wayland client never learns where its window is: the test finds out from where the page
// sees the pointer.
#include "BuiltClientAppDir.h"
#include "ClientConf.h"
#include "ClientTestMacros.h"
#include "PageRequestLog.h"
#include "RunningClient.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "ToolRun.h"
#include "WaylandWorkArea.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QWindow>
#include <QtTest>
#include <memory>

namespace {

const QSize kClientSize(900, 650);
const QPoint kOutputMiddle(512, 400);
// The page starts a title bar drag once the pointer has moved this far.
constexpr int kDragThreshold = 5;

bool xdo(const QStringList& arguments) {
    return xdotool(arguments).exitCode == 0;
}

bool pointerTo(const QPoint& point) {
    return xdo(
        {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
}

std::unique_ptr<ClientAppDir> appDir() {
    const QByteArray shipped = readFile(QFileInfo(QStringLiteral(ZELK_EXECUTABLE)).absolutePath() +
                                        QStringLiteral("/Resources/profiles/conf.xml"));
    ClientAppDir::Options options;
    options.confXml = confWith(shipped, {{"clientSize", "900,650"}});
    return builtClientAppDir(options);
}

// Where the pointer was last seen in the page, and the presses the page saw.
const char kPointerProbe[] = R"JS(
(function () {
    window.__pointer = null;
    window.__presses = 0;
    document.addEventListener('mousemove', (e) => { window.__pointer = [e.clientX, e.clientY]; },
                              true);
    document.addEventListener('mousedown', () => { window.__presses += 1; }, true);
    return true;
})()
)JS";

const QString kDragRequest = QStringLiteral(R"({"funcname":"dragWindow"})");

}  // namespace

class WaylandClientTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void maximiseFillsTheWorkAreaAndRestoreGivesTheSizeBack();
    void moveChangesTheSize_data();
    void moveChangesTheSize();
    // Synthetic page input: the window system sees no button, so it cannot take the drag.
    void dragTheCompositorCannotTakeIsNoSuccess();
    void titleBarDragIsCarriedByTheCompositor();

    void cleanupTestCase();

private:
    // Where the page sees the pointer put at `screen` (two moves, so there is motion), in page
    // coordinates; null when it does not.
    QPoint pageSeesPointerAt(const QPoint& screen);
    bool pageSize(const QSize& size);
    QPoint titleBarMiddle();

    std::unique_ptr<RunningClient> m_client;
    QSize m_workArea;
};

void WaylandClientTest::initTestCase() {
    QVERIFY2(QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
                 !qEnvironmentVariableIsEmpty("DISPLAY"),
             "run under xvfb-run and tests/support/with-weston --seat");
    m_workArea = compositorWorkArea();
    QVERIFY(!m_workArea.isEmpty());

    m_client = std::make_unique<RunningClient>(appDir());
    START_CLIENT(*m_client);
    QCOMPARE(m_client->page().evaluate(QString::fromUtf8(kPageRequestLog)), QJsonValue(true));
    QCOMPARE(m_client->page().evaluate(QString::fromUtf8(kPointerProbe)), QJsonValue(true));
    QVERIFY(pageSize(kClientSize));
}

void WaylandClientTest::cleanup() {
    xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
}

void WaylandClientTest::cleanupTestCase() {
    if (m_client) {
        m_client->stop();
    }
}

bool WaylandClientTest::pageSize(const QSize& size) {
    return m_client->page().waitFor(QStringLiteral("window.innerWidth === %1 && "
                                                   "window.innerHeight === %2")
                                        .arg(size.width())
                                        .arg(size.height()));
}

QPoint WaylandClientTest::pageSeesPointerAt(const QPoint& screen) {
    for (const QPoint& point : {screen + QPoint(2, 2), screen + QPoint(1, 1), screen}) {
        if (!m_client->page().evaluate(QStringLiteral("window.__pointer = null, true")).toBool() ||
            !pointerTo(point) ||
            !m_client->page().waitFor(QStringLiteral("window.__pointer !== null"))) {
            return QPoint();
        }
    }
    const QJsonArray seen = m_client->page().evaluate(QStringLiteral("window.__pointer")).toArray();
    return seen.size() == 2 ? QPoint(seen.at(0).toInt(), seen.at(1).toInt()) : QPoint();
}

QPoint WaylandClientTest::titleBarMiddle() {
    // On the title text, clear of the buttons at the right.
    const QJsonArray values =
        m_client->page()
            .evaluate(QStringLiteral("(() => { const r = document.getElementById('titlebar')"
                                     ".getBoundingClientRect(); return [Math.round(r.left + "
                                     "r.width / 2), Math.round(r.top + r.height / 2), "
                                     "window.devicePixelRatio]; })()"))
            .toArray();
    if (values.size() != 3 || values.at(2).toDouble() != 1.0) {
        return QPoint();
    }
    return QPoint(values.at(0).toInt(), values.at(1).toInt());
}

void WaylandClientTest::maximiseFillsTheWorkAreaAndRestoreGivesTheSizeBack() {
    m_client->sendText(QStringLiteral(R"({"funcname":"maxsizeWindow"})"));
    QVERIFY2(
        pageSize(m_workArea),
        qPrintable(
            QStringLiteral("page %1, work area %2x%3")
                .arg(m_client->page()
                         .evaluate(QStringLiteral("window.innerWidth + 'x' + window.innerHeight"))
                         .toString())
                .arg(m_workArea.width())
                .arg(m_workArea.height())));
    m_client->sendText(QStringLiteral(R"({"funcname":"restoreWindow"})"));
    QVERIFY(pageSize(kClientSize));
}

void WaylandClientTest::moveChangesTheSize_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("success");

    QTest::newRow("size only") << "moveWindow 0,0,1000,700" << QSize(1000, 700) << true;
    QTest::newRow("offset and size: the size, and a failure for the position")
        << "moveWindow 40,-30,950,680" << QSize(950, 680) << false;
    QTest::newRow("back to the configured size") << "moveWindow 0,0,900,650" << kClientSize << true;
}

void WaylandClientTest::moveChangesTheSize() {
    QFETCH(QString, request);
    QFETCH(QSize, size);
    QFETCH(bool, success);

    const QJsonObject answer = m_client->answer(m_client->sendText(request));
    COMPARE_RECORD(answer, success ? successRecord(QString())
                                   : failureRecord(QStringLiteral("moveWindow failed!")));
    QVERIFY(pageSize(size));
}

void WaylandClientTest::dragTheCompositorCannotTakeIsNoSuccess() {
    const QPoint grab = titleBarMiddle();
    QVERIFY(!grab.isNull());
    QVERIFY(
        m_client->page().evaluate(QStringLiteral("window.__requests.length = 0, true")).toBool());
    auto mouse = [&](const char* type, const QPoint& at, int buttons) {
        QJsonObject params{{"type", type},     {"x", at.x()},        {"y", at.y()},
                           {"button", "left"}, {"buttons", buttons}, {"clickCount", 1}};
        return !m_client->page()
                    .call(QStringLiteral("Input.dispatchMouseEvent"), params)
                    .contains(QLatin1String("error"));
    };
    QVERIFY(mouse("mousePressed", grab, 1));
    QVERIFY(mouse("mouseMoved", grab + QPoint(kDragThreshold + 3, 0), 1));
    QVERIFY(mouse("mouseMoved", grab + QPoint(kDragThreshold + 20, 10), 1));

    // The drag is refused, the page's own move is refused for its position, and the page says
    // why instead of pretending the window moved.
    QVERIFY2(m_client->page().waitFor(
                 QStringLiteral(
                     "window.__requests.some(r => r.request === %1 && r.state === 'failure') && "
                     "window.__requests.some(r => r.request.startsWith('moveWindow') && "
                     "r.state === 'failure' && r.text === 'moveWindow failed!')")
                     .arg(jsString(kDragRequest))),
             qPrintable(m_client->page().lastError()));
    QVERIFY(m_client->page().waitFor(
        QStringLiteral("(() => { const n = document.getElementById('notice');"
                       " return !n.hidden && n.dataset.i18n === 'windowMoveUnavailable'; })()")));
    QVERIFY(mouse("mouseReleased", grab + QPoint(kDragThreshold + 20, 10), 0));
    // No request of the drag was answered as done, and the page stopped asking.
    QCOMPARE(m_client->page().evaluate(
                 QStringLiteral("window.__requests.filter(r => r.state === 'success').length")),
             QJsonValue(0));
    QCOMPARE(m_client->page().evaluate(QStringLiteral(
                 "window.__requests.filter(r => r.request.startsWith('moveWindow')).length")),
             QJsonValue(1));
    QVERIFY(pageSize(kClientSize));
}

void WaylandClientTest::titleBarDragIsCarriedByTheCompositor() {
    const QPoint seen = pageSeesPointerAt(kOutputMiddle);
    QVERIFY(!seen.isNull());
    const QPoint origin = kOutputMiddle - seen;
    const QPoint bar = titleBarMiddle();
    QVERIFY(!bar.isNull());
    const QPoint grab = origin + bar;
    QVERIFY(pageSeesPointerAt(grab) == bar);
    QVERIFY(
        m_client->page().evaluate(QStringLiteral("window.__requests.length = 0, true")).toBool());

    const int presses = m_client->page().evaluate(QStringLiteral("window.__presses")).toInt();
    QVERIFY(xdo({QStringLiteral("mousedown"), QStringLiteral("1")}));
    QVERIFY(m_client->page().waitFor(QStringLiteral("window.__presses > %1").arg(presses)));
    const QPoint start = grab + QPoint(kDragThreshold + 1, 0);
    QVERIFY(pointerTo(start));
    QVERIFY2(
        m_client->page().waitFor(QStringLiteral("window.__requests.some(r => r.request === %1 && "
                                                "r.state === 'success')")
                                     .arg(jsString(kDragRequest))),
        qPrintable(m_client->page().lastError()));

    const QPoint delta(-80, 50);
    QVERIFY(pointerTo(start + delta / 2));
    QVERIFY(pointerTo(start + delta));
    QVERIFY(xdo({QStringLiteral("mouseup"), QStringLiteral("1")}));
    // The window went with the pointer from where it was pressed: the page sees the pointer
    // there again.
    QTRY_COMPARE(pageSeesPointerAt(start + delta), bar);
    // The page sent no move of its own.
    QCOMPARE(m_client->page().evaluate(QStringLiteral(
                 "window.__requests.filter(r => r.request.startsWith('moveWindow')).length")),
             QJsonValue(0));
}

ZELK_GUI_TEST_MAIN(WaylandClientTest)
#include "tst_waylandclient.moc"
