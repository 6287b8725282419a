/*
 * Tests SystemTray, a QSystemTrayIcon subclass with an Open/Exit context menu, on an X server. The
 * tests cover its static text lookup, how menu language codes are applied in turn, who owns and
 * deletes the menu, and the signals its entries send. Two cases need a real display: one runs
 * before any tray host exists, and one starts the trayer host and clicks the embedded icon with
 * xdotool. Helpers read window state straight from the X server through xcb so the test can wait
 * until the host has placed the icon.
 */
#include "ui/SystemTray.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>
#include <memory>

#include <xcb/xcb.h>

// Lets QSignalSpy store the activated() argument as a QVariant; initTestCase also registers it at
// run time.
Q_DECLARE_METATYPE(QSystemTrayIcon::ActivationReason)

namespace {

// The visible entries of the tray's menu, separators as "-".
QStringList entryTexts(const SystemTray& tray) {
    // Entries are listed in menu order, so comparing whole lists checks both the texts and where
    // the separator sits.
    QStringList texts;
    const QList<QAction*> actions = tray.contextMenu()->actions();
    for (const QAction* action : actions) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

// Returns the first entry whose current text matches, or nullptr, so after a language change the
// lookup must use the translated text.
QAction* entry(const SystemTray& tray, const QString& text) {
    const QList<QAction*> actions = tray.contextMenu()->actions();
    for (QAction* action : actions) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// Drives the real pointer of the X server, as a person's mouse would.
bool xdotool(const QStringList& arguments) {
    // QProcess::execute gives the exit code, -2 when xdotool cannot be started and -1 when it
    // crashes, so only 0 counts as success.
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Moves and clicks in one xdotool run, so nothing can move the pointer between the two steps; X
// button 1 is the left button and 3 the right.
bool clickAt(const QPoint& point, int button) {
    return xdotool({QStringLiteral("mousemove"), QString::number(point.x()),
                    QString::number(point.y()), QStringLiteral("click"), QString::number(button)});
}

xcb_connection_t* xcbConnection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // nullptr on any platform other than X11, which makes both xcb helpers below give their
    // failure value.
    return x11 ? x11->connection() : nullptr;
}

// True once the tray host has taken `window` into its own window and shows it there.
bool embeddedAndViewable(WId window) {
    // Each reply is freed by its unique_ptr; a null reply (for example an unknown window) yields
    // false.
    xcb_connection_t* connection = xcbConnection();
    if (!connection) {
        return false;
    }
    const auto xid = static_cast<xcb_window_t>(window);
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, xid), nullptr), &free);
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, xid),
                                        nullptr),
        &free);
    // A window still parented to the root has not been reparented; it must also be mapped, along
    // with its ancestors, to be viewable.
    return tree && attributes && tree->parent != tree->root &&
           attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Where the X server shows `window`, in screen coordinates; null when it cannot tell.
QRect rectOnScreen(WId window) {
    xcb_connection_t* connection = xcbConnection();
    if (!connection) {
        // Returns a null QRect on every failure, and screen.contains() rejects a null rect, so the
        // caller keeps waiting.
        return {};
    }
    const auto xid = static_cast<xcb_window_t>(window);
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xid), nullptr), &free);
    if (!geometry) {
        return {};
    }
    // Translates the window's own (0,0) into root coordinates, which gives its absolute position
    // even after reparenting.
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> origin(
        xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, xid, geometry->root, 0, 0), nullptr),
        &free);
    if (!origin) {
        return {};
    }
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

// Qt draws the icon into a native window of its own, which the tray host reparents.
QWidget* iconWindow() {
    // Looked up by object name among top-level widgets; nullptr until Qt has created that window.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->objectName() == QLatin1String("QSystemTrayIconSys")) {
            return window;
        }
    }
    return nullptr;
}

// A notification-area host (XEmbed) on the test's display, ended with the fixture.
class TrayHost {
public:
    bool start() {
        // trayer is started as a panel on the top-right edge, 32 pixels high, with its width taken
        // from the icons it holds.
        process.setProgram(QStringLiteral("trayer"));
        process.setArguments({QStringLiteral("--edge"), QStringLiteral("top"),
                              QStringLiteral("--align"), QStringLiteral("right"),
                              QStringLiteral("--widthtype"), QStringLiteral("request"),
                              QStringLiteral("--height"), QStringLiteral("32")});
        // trayer's stderr goes to the test's output so host errors show up in the log.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        // Only checks that the process launched, not that it has claimed the tray; the test polls
        // isSystemTrayAvailable() for that.
        return process.waitForStarted();
    }
    bool running() const { return process.state() == QProcess::Running; }
    // Runs when the test function's scope ends, even after a failed QVERIFY returns early, so
    // trayer never outlives the test.
    ~TrayHost() {
        if (process.state() == QProcess::NotRunning) {
            return;
        }
        process.terminate();
        // Sends SIGTERM first and allows 10 seconds before killing the process outright.
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
        }
    }

private:
    QProcess process;
};

}  // namespace

// QtTest runs private slots in the order they are declared, which is why withoutTrayHost comes
// before the case that starts a host.
class SystemTrayTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void menuTexts_data();
    void menuTexts();
    void setMenuLanguage_data();
    void setMenuLanguage();

    void menuAtConstruction();
    void menuEntriesEmitTheirSignal_data();
    void menuEntriesEmitTheirSignal();
    void windowOwnsMenuButTrayDeletesIt();
    void windowDeletionTakesTrayAndMenu();

    // Needs a display without a tray host: runs before the host is started below.
    void withoutTrayHost();
    void clickAndMenuThroughTrayHost();
};

void SystemTrayTest::initTestCase() {
    // Without this registration QSignalSpy could not record the ActivationReason argument of
    // activated().
    qRegisterMetaType<QSystemTrayIcon::ActivationReason>();
    // Aborts the whole run on any other platform, since the xcb helpers and trayer need X11.
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
             "the tray needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
}

void SystemTrayTest::menuTexts_data() {
    // Each row gives a language code and the two texts that menuTexts() is expected to return for
    // it.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("exit");

    // Empty keeps the texts shown before, whatever they were.
    QTest::newRow("empty keeps the current texts") << QString() << "current open"
                                                   << "current exit";
    // Only these exact codes have translations; the rows further down show that every other code
    // falls back to the English defaults.
    QTest::newRow("zh") << "zh"
                        << "打开"
                        << "关闭";
    QTest::newRow("zh-TW") << "zh-TW"
                           << "打開"
                           << "關閉";
    QTest::newRow("zh-HK") << "zh-HK"
                           << "打開"
                           << "關閉";
    QTest::newRow("de-DE") << "de-DE"
                           << "Geöffnet"
                           << "in der Nähe";
    QTest::newRow("ja") << "ja"
                        << "オープン"
                        << "クローズ";
    QTest::newRow("ru") << "ru"
                        << "открытым"
                        << "близко";
    QTest::newRow("ko") << "ko"
                        << "열린"
                        << "가까운";
    QTest::newRow("en") << "en"
                        << "Open"
                        << "Exit";
    QTest::newRow("unknown code") << "fr-FR"
                                  << "Open"
                                  << "Exit";
    QTest::newRow("codes compare case-sensitively: zh-hk") << "zh-hk"
                                                           << "Open"
                                                           << "Exit";
    QTest::newRow("codes compare case-sensitively: ZH") << "ZH"
                                                        << "Open"
                                                        << "Exit";
    QTest::newRow("no prefix match: zh-CN") << "zh-CN"
                                            << "Open"
                                            << "Exit";
    QTest::newRow("no prefix match: de") << "de"
                                         << "Open"
                                         << "Exit";
    QTest::newRow("no trimming: ' zh'") << " zh"
                                        << "Open"
                                        << "Exit";
}

void SystemTrayTest::menuTexts() {
    QFETCH(QString, code);
    QFETCH(QString, open);
    QFETCH(QString, exit);

    // The current texts are passed in so the empty-code row can check that they come back
    // unchanged.
    const SystemTray::MenuTexts current{QStringLiteral("current open"),
                                        QStringLiteral("current exit")};
    const SystemTray::MenuTexts texts = SystemTray::menuTexts(code, current);
    QCOMPARE(texts.open, open);
    QCOMPARE(texts.exit, exit);
}

// The language is applied each time the menu opens, so successive codes must each take effect.
void SystemTrayTest::setMenuLanguage_data() {
    // The codes are applied one after another to the same tray, and entries is the menu expected
    // after the last one.
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("no language yet") << QStringList{QString()} << QStringList{"Open", "-", "Exit"};
    QTest::newRow("zh-HK") << QStringList{"zh-HK"} << QStringList{"打開", "-", "關閉"};
    QTest::newRow("zh-hk") << QStringList{"zh-hk"} << QStringList{"Open", "-", "Exit"};
    // The empty code keeps the Korean texts, because an empty code leaves the current texts in
    // place.
    QTest::newRow("ko, then the value removed")
        << QStringList{"ko", QString()} << QStringList{"열린", "-", "가까운"};
    QTest::newRow("ru, then an unknown code")
        << QStringList{"ru", "pt-BR"} << QStringList{"Open", "-", "Exit"};
    QTest::newRow("zh, then ja") << QStringList{"zh", "ja"}
                                 << QStringList{"オープン", "-", "クローズ"};
}

void SystemTrayTest::setMenuLanguage() {
    QFETCH(QStringList, codes);
    QFETCH(QStringList, entries);

    // The window is declared first so it is destroyed last, after the tray, as in normal use.
    QWidget window;
    SystemTray tray(&window);
    for (const QString& code : codes) {
        tray.setMenuLanguage(code);
    }
    QCOMPARE(entryTexts(tray), entries);
}

void SystemTrayTest::menuAtConstruction() {
    QWidget window;
    SystemTray tray(&window);

    // The tray is a QObject child of the window and is visible right after construction, with no
    // show() call.
    QCOMPARE(tray.parent(), &window);
    QVERIFY(tray.isVisible());
    // Checks that the icon resource was found: QIcon returns a null pixmap when its image is
    // missing.
    QVERIFY2(!tray.icon().pixmap(QSize(22, 22)).isNull(),
             "the tray icon's image is missing from the resources");

    QMenu* menu = tray.contextMenu();
    QVERIFY(menu);
    // The menu is a child widget of the window, not of the tray, since QSystemTrayIcon is not a
    // QWidget.
    QCOMPARE(menu->parentWidget(), &window);
    QCOMPARE(entryTexts(tray), (QStringList{"Open", "-", "Exit"}));
    QVERIFY(!menu->isVisible());
}

void SystemTrayTest::menuEntriesEmitTheirSignal_data() {
    QTest::addColumn<QString>("entry");
    // Expected signal counts after one trigger: each entry should fire exactly one of the two
    // signals.
    QTest::addColumn<int>("showWidget");
    QTest::addColumn<int>("closeApp");

    QTest::newRow("Open") << "Open" << 1 << 0;
    QTest::newRow("Exit") << "Exit" << 0 << 1;
}

void SystemTrayTest::menuEntriesEmitTheirSignal() {
    QFETCH(QString, entry);
    QFETCH(int, showWidget);
    QFETCH(int, closeApp);

    QWidget window;
    SystemTray tray(&window);
    QSignalSpy shows(&tray, &SystemTray::showWidget);
    QSignalSpy closes(&tray, &SystemTray::closeApp);

    // The global helper is named explicitly because the local QString entry hides it.
    QAction* action = ::entry(tray, entry);
    QVERIFY(action);
    action->trigger();
    QCOMPARE(shows.count(), showWidget);
    QCOMPARE(closes.count(), closeApp);

    // A translated menu still leads to the same signals.
    tray.setMenuLanguage(QStringLiteral("de-DE"));
    // Reuses the QAction found before the language change, so this also requires that translating
    // renames the existing actions rather than replacing them.
    action->trigger();
    QCOMPARE(shows.count(), 2 * showWidget);
    QCOMPARE(closes.count(), 2 * closeApp);
}

void SystemTrayTest::windowOwnsMenuButTrayDeletesIt() {
    QWidget window;
    auto* tray = new SystemTray(&window);
    QPointer<QMenu> menu = tray->contextMenu();
    QVERIFY(menu);

    // The menu belongs to the window but must still go when the tray is deleted, leaving no QMenu
    // child behind.
    delete tray;
    QVERIFY(menu.isNull());
    QVERIFY(window.findChildren<QMenu*>().isEmpty());
}

void SystemTrayTest::windowDeletionTakesTrayAndMenu() {
    auto* window = new QWidget;
    QPointer<SystemTray> tray = new SystemTray(window);
    QPointer<QMenu> menu = tray->contextMenu();

    delete window;
    // Deleting the window takes the tray with it as a child, and the menu as a child widget.
    QVERIFY(tray.isNull());
    QVERIFY(menu.isNull());

    // The menu going first (its parent deleted its widget children before the tray) is harmless.
    window = new QWidget;
    tray = new SystemTray(window);
    // The tray must notice that its menu is already gone and not delete it a second time.
    delete tray->contextMenu();
    delete tray;
    delete window;
}

void SystemTrayTest::withoutTrayHost() {
    // Fails, rather than giving a false pass, if the display already has a notification area.
    QVERIFY2(!QSystemTrayIcon::isSystemTrayAvailable(),
             "this case needs a display without a notification area");

    QWidget window;
    SystemTray tray(&window);
    // Showing, retranslating and hiding without a host must not crash and must keep the menu
    // working.
    tray.show();
    tray.setMenuLanguage(QStringLiteral("ja"));
    QVERIFY(tray.isVisible());
    QCOMPARE(entryTexts(tray), (QStringList{"オープン", "-", "クローズ"}));

    tray.hide();
    tray.show();
}

void SystemTrayTest::clickAndMenuThroughTrayHost() {
    TrayHost host;
    // QVERIFY2 returns from the function, and host's destructor then stops anything that was
    // started.
    QVERIFY2(host.start(), "trayer could not be started (scripts/setup installs it)");
    // trayer needs time to claim the X tray selection; until then Qt reports no system tray.
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 20000);

    QWidget window;
    // The tray is made on the heap so it can be deleted before the host stops, at the end.
    auto* tray = new SystemTray(&window);
    tray->show();
    QSignalSpy activations(tray, &QSystemTrayIcon::activated);
    QSignalSpy closes(tray, &SystemTray::closeApp);
    QSignalSpy shows(tray, &SystemTray::showWidget);

    // Until the host has embedded the icon, Qt's window sits unparented at the screen's corner,
    // where a click would reach it without any tray host.
    QTRY_VERIFY(iconWindow() != nullptr);
    // The X window id is read once; each later query refers to the same window.
    const WId iconId = iconWindow()->winId();
    QTRY_VERIFY_WITH_TIMEOUT(embeddedAndViewable(iconId), 20000);
    // The host grows and moves its panel to fit the icon after embedding it, and Qt learns the
    // icon's new place from the host's configure events: wait for both to settle on screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QTRY_VERIFY_WITH_TIMEOUT(
        screen.contains(rectOnScreen(iconId)) && tray->geometry() == rectOnScreen(iconId), 20000);
    // Clicks go to the centre of the area Qt reports, which was just checked to match where X
    // really shows the icon.
    const QPoint iconCenter = tray->geometry().center();

    QVERIFY(clickAt(iconCenter, 1));
    // A left click on the icon is reported as Trigger.
    QTRY_COMPARE(activations.count(), 1);
    QCOMPARE(activations.at(0).at(0).value<QSystemTrayIcon::ActivationReason>(),
             QSystemTrayIcon::Trigger);

    QMenu* menu = tray->contextMenu();
    QVERIFY(!menu->isVisible());
    // A right click both shows the context menu and emits activated() with Context; the two are
    // awaited separately because they can arrive in either order.
    QVERIFY(clickAt(iconCenter, 3));
    QTRY_VERIFY(menu->isVisible());
    QTRY_COMPARE(activations.count(), 2);
    QCOMPARE(activations.at(1).at(0).value<QSystemTrayIcon::ActivationReason>(),
             QSystemTrayIcon::Context);
    // Waits until the menu is actually on screen, so the next click lands on it and not on
    // whatever lies below.
    QVERIFY(QTest::qWaitForWindowExposed(menu));

    // Choosing "Exit" in the open menu closes it and asks the program to end.
    QAction* exitEntry = entry(*tray, QStringLiteral("Exit"));
    QVERIFY(exitEntry);
    // actionGeometry is in menu coordinates, so it is mapped to global screen coordinates for
    // xdotool.
    const QPoint exitPoint = menu->mapToGlobal(menu->actionGeometry(exitEntry).center());
    QVERIFY(clickAt(exitPoint, 1));
    QTRY_COMPARE(closes.count(), 1);
    QTRY_VERIFY(!menu->isVisible());
    // Exit must not also fire the Open signal.
    QCOMPARE(shows.count(), 0);

    delete tray;
    // Deleting the tray removes only the icon; the host keeps running until host goes out of
    // scope.
    QVERIFY(host.running());
}

// Creates the QApplication and runs the slots in declaration order; the moc include is needed
// because the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(SystemTrayTest)
#include "tst_systemtray.moc"
