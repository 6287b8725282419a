// The frameless main window as the desktop handles it: the real client on a 1280x720 virtual
// screen with a real window manager (openbox), resized at its border and moved by its title bar
// with the pointer (xdotool), kept within the screen's available area, and brought back from the
// tray where it was. Geometry is read from the X server, as the user sees it.
#include "BuiltClientAppDir.h"
#include "ClientConf.h"
#include "DesktopProgram.h"
#include "PageRequestLog.h"
#include "RunningClient.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "ToolRun.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

#include <xcb/xcb.h>

namespace {

const QRect kScreen(0, 0, 1280, 720);
const QString kWindowTitle = QStringLiteral("^Korvanite Gaming Keyboard 1\\.0$");
const QString kMaximise = QStringLiteral(R"({"funcname":"maxsizeWindow"})");
const QString kRestore = QStringLiteral(R"({"funcname":"restoreWindow"})");
// The page starts a title bar drag once the pointer has moved this far.
constexpr int kDragThreshold = 5;

bool xdotoolSucceeds(const QStringList& arguments) {
    return xdotool(arguments).exitCode == 0;
}

bool movePointer(const QPoint& point) {
    return xdotoolSucceeds(
        {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
}

// The settings of the built client with the window size and close function the case needs.
QByteArray confXml(const QString& clientSize, const QString& closeFunc) {
    const QByteArray shipped = readFile(QFileInfo(QStringLiteral(ZELK_EXECUTABLE)).absolutePath() +
                                        QStringLiteral("/Resources/profiles/conf.xml"));
    return confWith(shipped, {{"clientSize", clientSize}, {"closeFunc", closeFunc}});
}

std::unique_ptr<ClientAppDir> appDir(const QString& clientSize,
                                     const QString& closeFunc = QStringLiteral("closeapp")) {
    ClientAppDir::Options options;
    options.confXml = confXml(clientSize, closeFunc);
    return builtClientAppDir(options);
}

// A window manager runs once the root window names what it supports.
bool windowManagerRunning() {
    const ToolResult result = runTool(QStringLiteral("xprop"),
                                      {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTED")});
    return result.exitCode == 0 && result.out.contains(QLatin1String("_NET_WM_MOVERESIZE"));
}

QRect workArea() {
    const ToolResult result = runTool(QStringLiteral("xprop"),
                                      {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(result.out);
    if (!match.hasMatch()) {
        return QRect();
    }
    return QRect(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                 match.captured(4).toInt());
}

// The client's main window, mapped or not; empty until it exists.
QString clientWindow() {
    const ToolResult result =
        runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), kWindowTitle});
    const QStringList ids = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return ids.size() == 1 ? ids.first() : QString();
}

bool viewable(const QString& window) {
    const ToolResult result = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    return result.out.contains(QLatin1String("Map State: IsViewable"));
}

// The window manager has taken the window in and shows it (ICCCM state Normal).
bool managed(const QString& window) {
    const ToolResult result = runTool(QStringLiteral("xprop"),
                                      {QStringLiteral("-id"), window, QStringLiteral("WM_STATE")});
    return result.out.contains(QLatin1String("window state: Normal")) && viewable(window);
}

// Where the window is on the screen and its size, as the X server has it.
QRect windowRect(const QString& window) {
    const ToolResult result =
        runTool(QStringLiteral("xdotool"),
                {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    int values[4] = {0, 0, 0, 0};
    const char* names[4] = {"X", "Y", "WIDTH", "HEIGHT"};
    int found = 0;
    for (const QString& line : result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        for (int i = 0; i < 4; ++i) {
            if (line.startsWith(QLatin1String(names[i]) + QLatin1Char('='))) {
                values[i] = line.section(QLatin1Char('='), 1).toInt();
                ++found;
            }
        }
    }
    return found == 4 ? QRect(values[0], values[1], values[2], values[3]) : QRect();
}

// A notification area at the top right that takes no room from the windows.
QStringList trayArguments() {
    return {QStringLiteral("--edge"),
            QStringLiteral("top"),
            QStringLiteral("--align"),
            QStringLiteral("right"),
            QStringLiteral("--widthtype"),
            QStringLiteral("request"),
            QStringLiteral("--height"),
            QStringLiteral("32"),
            QStringLiteral("--SetPartialStrut"),
            QStringLiteral("false")};
}

// Where the notification area shows the client's icon (its only one); null until it does.
QRect trayIconPlace() {
    const ToolResult found =
        runTool(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("trayer")});
    for (const QString& id : found.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRect rect = windowRect(id);
        if (rect.height() == 32 && rect.width() >= 16 && kScreen.contains(rect)) {
            return rect;
        }
    }
    return QRect();
}

// The least size the window tells the window manager it takes.
QSize minimumSizeHint(const QString& window) {
    const ToolResult result = runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), window,
                                                                QStringLiteral("WM_NORMAL_HINTS")});
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("minimum size: (\\d+) by (\\d+)")).match(result.out);
    return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
}

// Sees the requests programs send the window manager to move or resize their windows
// (_NET_WM_MOVERESIZE client messages to the root window), on a connection of its own.
class MoveResizeRequests {
public:
    MoveResizeRequests() : m_connection(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(m_connection)) {
            return;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const char name[] = "_NET_WM_MOVERESIZE";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, sizeof(name) - 1, name), nullptr);
        if (atom) {
            m_atom = atom->atom;
            free(atom);
        }
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    ~MoveResizeRequests() { xcb_disconnect(m_connection); }
    MoveResizeRequests(const MoveResizeRequests&) = delete;
    MoveResizeRequests& operator=(const MoveResizeRequests&) = delete;

    bool isValid() const { return !xcb_connection_has_error(m_connection) && m_atom != 0; }

    // Waits for a request made with the pointer at `pointer` (requests of earlier drags may still
    // come in, and the end of one is a request too); its direction (0 top-left ... 7 left,
    // 8 move), -1 when none came in time.
    int waitFor(const QPoint& pointer, int timeoutMs) {
        int direction = -1;
        const bool seen = QTest::qWaitFor(
            [&] {
                while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                    if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                        const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                        if (message->type == m_atom && direction < 0 &&
                            int(message->data.data32[0]) == pointer.x() &&
                            int(message->data.data32[1]) == pointer.y() &&
                            message->data.data32[2] != kCancel) {
                            direction = static_cast<int>(message->data.data32[2]);
                        }
                    }
                    free(event);
                }
                return direction >= 0;
            },
            timeoutMs);
        return seen ? direction : -1;
    }

private:
    static constexpr uint32_t kCancel = 11;

    xcb_connection_t* m_connection;
    xcb_atom_t m_atom = 0;
};

QString describe(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

}  // namespace

class WindowFrameTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    // Without a window manager: runs before one is started below.
    void titleBarDragFallsBackToMoveCommandsWithoutWindowManager();

    void startWindowManager();
    void windowNeverExceedsTheScreen();
    void windowFollowsTheAvailableArea();

    void windowComesBackWhereItWas_data();
    void windowComesBackWhereItWas();

    // One client for the cases from here on.
    void startSharedClient();
    void edgesResizeTheWindow_data();
    void edgesResizeTheWindow();
    void titleBarDragMovesTheWindowThroughTheWindowManager();
    void doubleClickOnTheTitleBarStillMaximises();

    void cleanupTestCase();

private:
    // Starts the client and waits for its window on the screen; the X window id.
    QString startClient(RunningClient& client);
    // Places the window through the window manager, as a user's drag would.
    bool placeWindow(const QString& window, const QRect& rect);
    // The title bar's middle on the screen.
    QPoint titleBarPoint(RunningClient& client, const QString& window);
    // Places the window at `before` with the page's request log emptied, and finds the title
    // bar's middle; the test has failed when this returns without it.
    void prepareTitleBarGrab(const QRect& before, QPoint* grab);
    // With the left button down, moves the pointer to `to` and releases the button once
    // geometryReached holds (moving the pointer by one pixel and back while it does not, since
    // the window manager follows the pointer only from its grab on).
    bool moveAndReleaseWhen(const QPoint& to, const std::function<bool()>& geometryReached);
    bool pressAt(const QPoint& point);

    std::unique_ptr<DesktopProgram> m_windowManager;
    std::unique_ptr<RunningClient> m_client;
    QString m_window;
};

void WindowFrameTest::initTestCase() {
    QVERIFY2(qgetenv("QT_QPA_PLATFORM") == "xcb" && !qgetenv("DISPLAY").isEmpty(),
             "run under xvfb-run with QT_QPA_PLATFORM=xcb");
    QVERIFY2(!windowManagerRunning(), "the first case needs a display without a window manager");
    QVERIFY(!confXml(QStringLiteral("800,600"), QStringLiteral("closeapp")).isEmpty());
    const ToolResult screen = runTool(QStringLiteral("xdpyinfo"), {});
    QVERIFY2(screen.out.contains(QRegularExpression(QStringLiteral("dimensions:\\s+1280x720 "))),
             "the cases need a 1280x720 screen (zelk_add_gui_test SCREEN)");
}

void WindowFrameTest::cleanup() {
    // A case that failed half-way leaves no button down.
    xdotoolSucceeds({QStringLiteral("mouseup"), QStringLiteral("1")});
}

QString WindowFrameTest::startClient(RunningClient& client) {
    if (!client.dir().isValid()) {
        qWarning("%s", qPrintable(client.dir().errorString()));
        return QString();
    }
    QString error;
    if (!client.start(&error)) {
        qWarning("%s", qPrintable(error));
        return QString();
    }
    if (client.page().evaluate(QString::fromUtf8(kPageRequestLog)) != QJsonValue(true)) {
        qWarning("request log not installed: %s", qPrintable(client.page().lastError()));
        return QString();
    }
    QString window;
    const bool shown = QTest::qWaitFor(
        [&window] {
            window = clientWindow();
            return !window.isEmpty() && viewable(window);
        },
        20000);
    if (!shown) {
        qWarning("the client's window did not appear");
        return QString();
    }
    return window;
}

bool WindowFrameTest::placeWindow(const QString& window, const QRect& rect) {
    if (!xdotoolSucceeds({QStringLiteral("windowsize"), window, QString::number(rect.width()),
                          QString::number(rect.height())}) ||
        !xdotoolSucceeds({QStringLiteral("windowmove"), window, QString::number(rect.x()),
                          QString::number(rect.y())})) {
        return false;
    }
    return QTest::qWaitFor([&] { return managed(window) && windowRect(window) == rect; }, 10000);
}

void WindowFrameTest::prepareTitleBarGrab(const QRect& before, QPoint* grab) {
    QVERIFY(m_client);
    QVERIFY(placeWindow(m_window, before));
    QVERIFY(
        m_client->page().evaluate(QStringLiteral("window.__requests.length = 0, true")).toBool());

    *grab = titleBarPoint(*m_client, m_window);
    QVERIFY(!grab->isNull());
}

QPoint WindowFrameTest::titleBarPoint(RunningClient& client, const QString& window) {
    // The middle of the title bar, on its title text, clear of the buttons at the right.
    const QJsonValue bar = client.page().evaluate(QStringLiteral(
        "(() => { const r = document.getElementById('titlebar').getBoundingClientRect();"
        " return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2),"
        " window.devicePixelRatio]; })()"));
    const QJsonArray values = bar.toArray();
    if (values.size() != 3 || values.at(2).toDouble() != 1.0) {
        return QPoint();
    }
    return windowRect(window).topLeft() + QPoint(values.at(0).toInt(), values.at(1).toInt());
}

bool WindowFrameTest::pressAt(const QPoint& point) {
    return movePointer(point) &&
           xdotoolSucceeds({QStringLiteral("mousedown"), QStringLiteral("1")});
}

bool WindowFrameTest::moveAndReleaseWhen(const QPoint& to,
                                         const std::function<bool()>& geometryReached) {
    // Ends with the pointer at `to`, where the window manager saw it last.
    const bool reached = QTest::qWaitFor(
        [&] { return movePointer(to + QPoint(1, 1)) && movePointer(to) && geometryReached(); },
        15000);
    const bool released = xdotoolSucceeds({QStringLiteral("mouseup"), QStringLiteral("1")});
    return reached && released;
}

void WindowFrameTest::titleBarDragFallsBackToMoveCommandsWithoutWindowManager() {
    RunningClient client(appDir(QStringLiteral("800,600")));
    const QString window = startClient(client);
    QVERIFY(!window.isEmpty());
    QTRY_COMPARE(windowRect(window).size(), QSize(800, 600));
    const QRect before = windowRect(window);

    const QPoint grab = titleBarPoint(client, window);
    QVERIFY(!grab.isNull());
    const QPoint delta(120, 45);
    QVERIFY(pressAt(grab));
    QVERIFY(movePointer(grab + QPoint(kDragThreshold, 0)));
    // Nobody moves windows for their programs here: the native side says so, and the page moves
    // the window itself.
    QVERIFY2(client.page().waitFor(QStringLiteral(
                 "window.__requests.some(r => r.request === '{\"funcname\":\"dragWindow\"}' &&"
                 " r.state === 'failure' && r.text === 'dragWindow failed!')")),
             qPrintable(client.page().lastError()));
    QVERIFY(movePointer(grab + delta));
    QTRY_COMPARE(windowRect(window), before.translated(delta));
    QVERIFY(xdotoolSucceeds({QStringLiteral("mouseup"), QStringLiteral("1")}));
    QVERIFY(client.page()
                .evaluate(QStringLiteral("window.__requests.some(r => "
                                         "r.request.startsWith('moveWindow'))"))
                .toBool());
}

void WindowFrameTest::startWindowManager() {
    m_windowManager = std::make_unique<DesktopProgram>(QStringLiteral("openbox"),
                                                       QStringList{QStringLiteral("--sm-disable")});
    QVERIFY2(m_windowManager->start(), "openbox could not be started (scripts/setup installs it)");
    QTRY_VERIFY_WITH_TIMEOUT(windowManagerRunning(), 20000);
    QTRY_COMPARE(workArea(), kScreen);
}

void WindowFrameTest::startSharedClient() {
    m_client = std::make_unique<RunningClient>(appDir(QStringLiteral("800,600")));
    m_window = startClient(*m_client);
    QVERIFY(!m_window.isEmpty());
}

void WindowFrameTest::cleanupTestCase() {
    m_client.reset();
    m_windowManager.reset();
}

void WindowFrameTest::windowNeverExceedsTheScreen() {
    // Configured larger than the 1280x720 screen.
    RunningClient client(appDir(QStringLiteral("1200,760")));
    const QString window = startClient(client);
    QVERIFY(!window.isEmpty());

    QTRY_COMPARE(windowRect(window).size(), QSize(1200, 720));
    QCOMPARE(minimumSizeHint(window), QSize(1200, 720));
    QVERIFY2(kScreen.contains(windowRect(window)), qPrintable(describe(windowRect(window))));

    const QRect before(40, 0, 1200, 720);
    QVERIFY(placeWindow(window, before));
    client.sendText(kMaximise);
    QTRY_COMPARE(windowRect(window), kScreen);
    // The page is laid out for the whole window.
    QVERIFY2(client.page().waitFor(
                 QStringLiteral("window.innerWidth === 1280 && window.innerHeight === 720")),
             qPrintable(client.page().lastError()));
    client.sendText(kRestore);
    QTRY_COMPARE(windowRect(window), before);
}

void WindowFrameTest::windowFollowsTheAvailableArea() {
    RunningClient client(appDir(QStringLiteral("1200,700")));
    const QString window = startClient(client);
    QVERIFY(!window.isEmpty());
    QTRY_COMPARE(windowRect(window).size(), QSize(1200, 700));

    // A panel along the bottom takes 80 pixels of the screen from the windows.
    DesktopProgram panel(
        QStringLiteral("trayer"),
        {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
         QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
         QStringLiteral("--height"), QStringLiteral("80"), QStringLiteral("--SetPartialStrut"),
         QStringLiteral("true"), QStringLiteral("--SetDockType"), QStringLiteral("true")});
    QVERIFY2(panel.start(), "trayer could not be started (scripts/setup installs it)");
    const QRect available(0, 0, 1280, 640);
    QTRY_COMPARE_WITH_TIMEOUT(workArea(), available, 20000);

    QTRY_COMPARE(windowRect(window).size(), QSize(1200, 640));
    QCOMPARE(minimumSizeHint(window), QSize(1200, 640));
    client.sendText(kMaximise);
    QTRY_COMPARE(windowRect(window), available);

    // The panel gone, the configured size is the least again.
    panel.stop();
    QTRY_COMPARE_WITH_TIMEOUT(workArea(), kScreen, 20000);
    QTRY_COMPARE(minimumSizeHint(window), QSize(1200, 700));
}

void WindowFrameTest::edgesResizeTheWindow_data() {
    QTest::addColumn<QPoint>("grab");  // from the window's top-left corner; negative: from its
                                       // right or bottom edge
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<int>("direction");   // what the window manager is asked to do
    QTest::addColumn<QRect>("expected");  // the window placed at (200, 60) 850x620 before

    // _NET_WM_MOVERESIZE directions.
    enum { TopLeft = 0, Top = 1, Right = 3, BottomRight = 4, Bottom = 5, Left = 7 };
    QTest::newRow("right edge") << QPoint(-2, 300) << QPoint(90, 40) << int(Right)
                                << QRect(200, 60, 940, 620);
    QTest::newRow("bottom edge") << QPoint(400, -1) << QPoint(-30, 25) << int(Bottom)
                                 << QRect(200, 60, 850, 645);
    QTest::newRow("bottom-right corner")
        << QPoint(-3, -3) << QPoint(70, 30) << int(BottomRight) << QRect(200, 60, 920, 650);
    QTest::newRow("corner zone along the bottom edge")
        << QPoint(-12, -2) << QPoint(50, 20) << int(BottomRight) << QRect(200, 60, 900, 640);
    QTest::newRow("left edge") << QPoint(0, 300) << QPoint(-100, 10) << int(Left)
                               << QRect(100, 60, 950, 620);
    QTest::newRow("top-left corner")
        << QPoint(1, 1) << QPoint(-60, -40) << int(TopLeft) << QRect(140, 20, 910, 660);
    QTest::newRow("top edge") << QPoint(500, 2) << QPoint(0, -30) << int(Top)
                              << QRect(200, 30, 850, 650);
    // The configured size is the least the window takes.
    QTest::newRow("right edge, not below the minimum")
        << QPoint(-2, 300) << QPoint(-200, 0) << int(Right) << QRect(200, 60, 800, 620);
}

void WindowFrameTest::edgesResizeTheWindow() {
    QFETCH(QPoint, grab);
    QFETCH(QPoint, delta);
    QFETCH(int, direction);
    QFETCH(QRect, expected);

    QVERIFY(m_client);
    const QString window = m_window;
    const QRect before(200, 60, 850, 620);
    QVERIFY(placeWindow(window, before));

    const QPoint from(grab.x() >= 0 ? before.left() + grab.x() : before.right() + 1 + grab.x(),
                      grab.y() >= 0 ? before.top() + grab.y() : before.bottom() + 1 + grab.y());
    MoveResizeRequests requests;
    QVERIFY(requests.isValid());
    QVERIFY(pressAt(from));
    // The pointer stays put until the client has asked: the window manager follows it from
    // where it was then.
    QCOMPARE(requests.waitFor(from, 10000), direction);
    QVERIFY2(moveAndReleaseWhen(from + delta, [&] { return windowRect(window) == expected; }),
             qPrintable(describe(windowRect(window))));
    QTRY_COMPARE(windowRect(window), expected);
}

void WindowFrameTest::titleBarDragMovesTheWindowThroughTheWindowManager() {
    const QRect before(150, 50, 800, 600);
    QPoint grab;
    prepareTitleBarGrab(before, &grab);
    if (QTest::currentTestFailed()) {
        return;
    }
    RunningClient& client = *m_client;
    const QString window = m_window;
    QVERIFY(pressAt(grab));
    const QPoint start = grab + QPoint(kDragThreshold, 0);
    QVERIFY(movePointer(start));
    QVERIFY2(client.page().waitFor(QStringLiteral(
                 "window.__requests.some(r => r.request === '{\"funcname\":\"dragWindow\"}' &&"
                 " r.state === 'success')")),
             qPrintable(client.page().lastError()));

    // The window manager moves the window from where the pointer was when it took over.
    const QPoint delta(-110, 70);
    const QRect expected = before.translated(delta);
    QVERIFY2(moveAndReleaseWhen(start + delta, [&] { return windowRect(window) == expected; }),
             qPrintable(describe(windowRect(window))));
    QTRY_COMPARE(windowRect(window), expected);
    // The page sent no move of its own.
    QCOMPARE(client.page().evaluate(QStringLiteral(
                 "window.__requests.filter(r => r.request.startsWith('moveWindow')).length")),
             QJsonValue(0));
}

void WindowFrameTest::doubleClickOnTheTitleBarStillMaximises() {
    const QRect before(150, 50, 800, 600);
    QPoint grab;
    prepareTitleBarGrab(before, &grab);
    if (QTest::currentTestFailed()) {
        return;
    }
    RunningClient& client = *m_client;
    const QString window = m_window;
    QVERIFY(movePointer(grab));
    QVERIFY(
        xdotoolSucceeds({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                         QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
    QTRY_COMPARE(windowRect(window), kScreen);
    QCOMPARE(client.page().evaluate(QStringLiteral(
                 "window.__requests.filter(r => r.request === '{\"funcname\":\"dragWindow\"}')"
                 ".length")),
             QJsonValue(0));

    QVERIFY(movePointer(titleBarPoint(client, window)));
    QVERIFY(
        xdotoolSucceeds({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                         QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
    QTRY_COMPARE(windowRect(window), before);
}

void WindowFrameTest::windowComesBackWhereItWas_data() {
    QTest::addColumn<QString>("showBy");

    // Hidden by the page's close button ("closeApp"), shown again by a click on the tray icon or
    // by starting the program a second time.
    QTest::newRow("tray click") << "tray";
    QTest::newRow("second instance") << "second instance";
}

void WindowFrameTest::windowComesBackWhereItWas() {
    QFETCH(QString, showBy);

    DesktopProgram tray(QStringLiteral("trayer"), trayArguments());
    QVERIFY2(tray.start(), "trayer could not be started (scripts/setup installs it)");
    // A client of its own: the window manager alone has placed its window so far.
    RunningClient client(appDir(QStringLiteral("800,600"), QStringLiteral("minimize")));
    const QString window = startClient(client);
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(trayIconPlace().isValid(), 20000);
    // Where the user put it, elsewhere than the window manager would place a new window.
    const QRect placed(200, 80, 820, 610);
    QVERIFY(placeWindow(window, placed));

    // This client's close function keeps it running in the tray.
    client.sendText(QStringLiteral(R"({"funcname":"closeApp"})"));
    QTRY_VERIFY(!viewable(window));
    QVERIFY(client.isRunning());

    if (showBy == QLatin1String("tray")) {
        const QRect icon = trayIconPlace();
        QVERIFY(icon.isValid());
        QVERIFY(movePointer(icon.center()));
        QVERIFY(xdotoolSucceeds({QStringLiteral("click"), QStringLiteral("1")}));
    } else {
        QProcess second;
        second.setProcessEnvironment(client.dir().environment());
        second.start(client.dir().executable(), {});
        QVERIFY(second.waitForStarted());
        QVERIFY(second.waitForFinished(30000));
    }
    QTRY_VERIFY_WITH_TIMEOUT(managed(window), 20000);
    QTRY_COMPARE(windowRect(window), placed);
}

ZELK_GUI_TEST_MAIN(WindowFrameTest)
#include "tst_windowframe.moc"
