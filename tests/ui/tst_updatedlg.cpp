/*
 * Tests updateDlg, a frameless fixed-size dialog whose three stacked pages hold the update
 * question, the download progress and an info message. Layout tests find widgets by object name
 * and compare fixed positions and texts. Behaviour tests call the dialog's slots directly. For
 * methods that run a modal loop, whenShown queues the action before the blocking call. Downloads
 * go to a LoopbackHttpServer or to a reserved port, and UpdateInstallers lambdas count or record
 * the install steps instead of running them.
 */
#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include "../update_net/LoopbackHttpServer.h"
#include "ReservedPort.h"
#include "shell/QuitRequest.h"
#include "ui/updateDlg.h"

namespace {

template <typename T>
T* child(const updateDlg& dialog, const char* name) {
    // Returns nullptr when no child has that object name.
    return dialog.findChild<T*>(QLatin1String(name));
}

QString currentPage(const updateDlg& dialog) {
    // Reads the first QStackedWidget found, the one holding the three pages.
    return dialog.findChild<QStackedWidget*>()->currentWidget()->objectName();
}

// Runs action inside the dialog's modal loop, once the dialog is on screen.
void whenShown(updateDlg& dialog, std::function<void()> action) {
    // The queued call runs only once the blocking show call's modal loop processes events, so the
    // action runs inside that loop. If the window is never exposed, reject ends the loop so the
    // test cannot hang. The dialog is captured by reference and must outlive the loop.
    QMetaObject::invokeMethod(
        &dialog,
        [&dialog, action] {
            if (QTest::qWaitForWindowExposed(&dialog))
                action();
            else
                dialog.reject();
        },
        Qt::QueuedConnection);
}

}  // namespace

class UpdateDlgTest : public QObject {
    Q_OBJECT

private slots:

    void window();
    void widgets_data();
    void widgets();

    void upToDateShowsInfoPageUntilConfirmed();
    void offerCentresOnWindowAndConnectsNeedUpdate();
    void centredPosition_data();
    void centredPosition();

    void progress_data();
    void progress();

    void updateStartsListedDownloads_data();
    void updateStartsListedDownloads();
    void downloadFailureShowsStatus();

    void dragArea_data();
    void dragArea();
    void dragMovesWindow();

    void clientPackageOffersRestart();
    void clientPackageWithoutUpdaterChangesNothing();
    void pageBundleInstallsAndCloses();
    void firmwareFlashes();
};

void UpdateDlgTest::window() {
    updateDlg dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("updateDlg"));
    QCOMPARE(dialog.minimumSize(), QSize(600, 380));
    QCOMPARE(dialog.maximumSize(), QSize(600, 380));
    QCOMPARE(dialog.contentsMargins(), QMargins(10, 10, 10, 10));
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(dialog.parentWidget() == nullptr);
    QCOMPARE(currentPage(dialog), QStringLiteral("pageFirst"));

    auto* stack = dialog.findChild<QStackedWidget*>();
    // Placed inside the 10-pixel margins, below a 60-pixel top strip.
    QCOMPARE(stack->pos(), QPoint(10, 60));
    QCOMPARE(stack->size(), QSize(580, 310));
    QCOMPARE(stack->count(), 3);
    QCOMPARE(stack->widget(0)->objectName(), QStringLiteral("pageFirst"));
    QCOMPARE(stack->widget(1)->objectName(), QStringLiteral("pageThird"));
    QCOMPARE(stack->widget(2)->objectName(), QStringLiteral("pageInfo"));

    auto* close = child<QPushButton>(dialog, "btn_closeSetuper");
    QCOMPARE(close->pos(), QPoint(562, 20));
    QCOMPARE(close->size(), QSize(18, 18));

    auto* bar = child<QProgressBar>(dialog, "pb_install");
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 0);
    // Only one progress bar exists, so pb_install is the bar every progress check reads.
    QCOMPARE(dialog.findChildren<QProgressBar*>().size(), 1);
    auto* status = child<QLabel>(dialog, "lb_install");
    QCOMPARE(status->width(), 580);
    QCOMPARE(status->alignment(), Qt::AlignCenter);
}

void UpdateDlgTest::widgets_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QString>("text");

    // Positions are relative to the page that parents the widget, not to the dialog.
    QTest::newRow("question") << "lb_text"
                              << "pageFirst" << QPoint(110, 70)
                              << "Found the new version,update now?";
    QTest::newRow("cancel") << "cancelButton"
                            << "pageFirst" << QPoint(180, 190) << "cancel";
    QTest::newRow("update") << "uninstallButton"
                            << "pageFirst" << QPoint(300, 190) << "Update";
    QTest::newRow("logo") << "lb_logo"
                          << "pageThird" << QPoint(156, 50) << "";
    QTest::newRow("status") << "lb_install"
                            << "pageThird" << QPoint(10, 195)
                            << "Downloading package resources。。。";
    QTest::newRow("progress") << "pb_install"
                              << "pageThird" << QPoint(47, 240) << QString();
    QTest::newRow("information") << "lb_info"
                                 << "pageInfo" << QPoint(110, 70)
                                 << "The current version is the latest version";
    QTest::newRow("confirm") << "pb_ok"
                             << "pageInfo" << QPoint(240, 190) << "confirm";
}

void UpdateDlgTest::widgets() {
    QFETCH(QString, name);
    QFETCH(QString, page);
    QFETCH(QPoint, position);
    QFETCH(QString, text);

    updateDlg dialog;
    auto* widget = dialog.findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), page);
    QCOMPARE(widget->pos(), position);
    // Only labels and buttons have their text compared; the progress bar row checks parent and
    // position alone.
    if (auto* label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->text(), text);
    if (auto* button = qobject_cast<QPushButton*>(widget))
        QCOMPARE(button->text(), text);
}

void UpdateDlgTest::upToDateShowsInfoPageUntilConfirmed() {
    updateDlg dialog;
    QString pageWhileShown;
    whenShown(dialog, [&] {
        pageWhileShown = currentPage(dialog);
        child<QPushButton>(dialog, "pb_ok")->click();
    });
    // Blocks in a modal loop until the queued click on pb_ok closes the dialog as rejected.
    dialog.showUpToDate();
    QCOMPARE(pageWhileShown, QStringLiteral("pageInfo"));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

void UpdateDlgTest::offerCentresOnWindowAndConnectsNeedUpdate() {
    QWidget mainWindow;
    // Odd width and height, so that centring must round.
    mainWindow.setGeometry(100, 80, 1001, 701);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));

    updateDlg dialog;
    dialog.setCentreWindow(&mainWindow);
    int needUpdateCalls = 0;
    QPoint positionWhileShown;
    QString pageWhileShown;
    whenShown(dialog, [&] {
        positionWhileShown = dialog.pos();
        pageWhileShown = currentPage(dialog);
        child<QPushButton>(dialog, "cancelButton")->click();
    });
    // Cancelling rejects the dialog without calling the callback. updateNow then calls it once, so
    // offerUpdate keeps the callback after the dialog closes.
    dialog.offerUpdate(QJsonObject{{"type", "0"}, {"deployment", "html"}}, {"html"},
                       [&] { ++needUpdateCalls; });
    QCOMPARE(pageWhileShown, QStringLiteral("pageFirst"));
    QCOMPARE(positionWhileShown, updateDlg::centredPosition(&mainWindow, QSize(600, 380)));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(needUpdateCalls, 0);
    dialog.updateNow();
    QCOMPARE(needUpdateCalls, 1);
}

void UpdateDlgTest::centredPosition_data() {
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("expected");

    // Centre (x + (0 + w - 1) / 2, y + (0 + h - 1) / 2), then back by half the dialog.
    QTest::newRow("even window") << QRect(100, 80, 1000, 700) << QSize(600, 380)
                                 << QPoint(100 + 499 - 300, 80 + 349 - 190);
    // A 801×601 window has its centre at (400, 300). Half of 301×201 is (150, 100) with integer
    // division, giving (250, 200).
    QTest::newRow("odd dialog") << QRect(0, 0, 801, 601) << QSize(301, 201)
                                << QPoint(400 - 150, 300 - 100);
    // No clamping: a dialog larger than the window gets a negative position.
    QTest::newRow("dialog larger than window")
        << QRect(10, 10, 200, 100) << QSize(600, 380) << QPoint(10 + 99 - 300, 10 + 49 - 190);
}

void UpdateDlgTest::centredPosition() {
    QFETCH(QRect, geometry);
    QFETCH(QSize, size);
    QFETCH(QPoint, expected);

    QWidget window;
    window.setGeometry(geometry);
    QCOMPARE(updateDlg::centredPosition(&window, size), expected);
}

void UpdateDlgTest::progress_data() {
    QTest::addColumn<qint64>("part");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("value");

    QTest::newRow("quarter") << qint64(50) << qint64(200) << 25;
    // 1 of 3 gives 33, so the percentage is truncated, not rounded.
    QTest::newRow("truncated third") << qint64(1) << qint64(3) << 33;
    QTest::newRow("complete") << qint64(4096) << qint64(4096) << 100;
    // 3e9 of 6e9 gives 50 without 32-bit overflow.
    QTest::newRow("beyond 32 bits") << qint64(3000000000) << qint64(6000000000) << 50;
    QTest::newRow("unknown total keeps value") << qint64(10) << qint64(0) << 7;
    QTest::newRow("negative total keeps value") << qint64(10) << qint64(-1) << 7;
}

void UpdateDlgTest::progress() {
    QFETCH(qint64, part);
    QFETCH(qint64, total);
    QFETCH(int, value);

    updateDlg dialog;
    // Sets the bar to 7 first, so rows with a zero or negative total show that earlier value kept.
    dialog.on_finishPart(7, 100);
    dialog.on_finishPart(part, total);
    QCOMPARE(child<QProgressBar>(dialog, "pb_install")->value(), value);
}

void UpdateDlgTest::updateStartsListedDownloads_data() {
    QTest::addColumn<QString>("deployment");
    QTest::addColumn<QString>("clientPackage");
    QTest::addColumn<QString>("devicePackage");
    QTest::addColumn<QString>("firmwarePackage");
    QTest::addColumn<QStringList>("paths");

    // Only kinds named in the deployment list and given a URL start a download; here the client
    // and html URLs are ignored.
    QTest::newRow("firmware alone") << "firmware"
                                    << "/c.pkg"
                                    << "/h.pkg"
                                    << "/f.pkg" << QStringList{"/f.pkg"};
    // "client" downloads clientPackage and "html" downloads devicePackage.
    QTest::newRow("client and html side by side") << "client,html"
                                                  << "/c.pkg"
                                                  << "/h.pkg"
                                                  << "" << QStringList{"/c.pkg", "/h.pkg"};
    // html is listed but has no URL, so only the firmware request is made.
    QTest::newRow("listed kind without url starts nothing") << "html,firmware"
                                                            << ""
                                                            << ""
                                                            << "/f.pkg" << QStringList{"/f.pkg"};
    // "HTML" and "Client" match no kind, so only firmware starts.
    QTest::newRow("kinds are case-sensitive") << "HTML,Client,firmware"
                                              << "/c.pkg"
                                              << "/h.pkg"
                                              << "/f.pkg" << QStringList{"/f.pkg"};
}

void UpdateDlgTest::updateStartsListedDownloads() {
    QFETCH(QString, deployment);
    QFETCH(QString, clientPackage);
    QFETCH(QString, devicePackage);
    QFETCH(QString, firmwarePackage);
    QFETCH(QStringList, paths);

    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.setAnswer(200, "OK", QByteArray(5000, 'x'));
    QTemporaryDir dataDir;
    QVERIFY(dataDir.isValid());
    const auto url = [&](const QString& path) {
        // An empty path stays an empty URL, as an update info without that package would have.
        return path.isEmpty() ? QString() : QString::fromUtf8(server.url(path.toUtf8()));
    };

    updateDlg dialog;
    // The trailing slash is added because the data dir is used as a prefix.
    dialog.setDataDir(dataDir.path() + "/");
    dialog.setUpdateInfo(QJsonObject{{"clientPackage", url(clientPackage)},
                                     {"devicePackage", url(devicePackage)},
                                     {"firmwarePackage", url(firmwarePackage)}},
                         deployment.split(','));
    child<QPushButton>(dialog, "uninstallButton")->click();
    QCOMPARE(currentPage(dialog), QStringLiteral("pageThird"));
    QVERIFY(child<QProgressBar>(dialog, "pb_install")->isTextVisible());

    // The downloads may arrive in any order, so the request paths are sorted before comparing.
    QTRY_COMPARE(server.requests().size(), paths.size());
    QStringList requested;
    for (const RecordedRequest& request : server.requests())
        requested.append(QString::fromUtf8(request.requestLine.split(' ').value(1)));
    requested.sort();
    QCOMPARE(requested, paths);
    // After the bar reaches 100, the request count is compared again, so no extra download started
    // late.
    QTRY_COMPARE(child<QProgressBar>(dialog, "pb_install")->value(), 100);
    QCOMPARE(server.requests().size(), paths.size());
}

void UpdateDlgTest::downloadFailureShowsStatus() {
    // A port is reserved, and the download to it is expected to fail to connect.
    const ReservedPort closedPort = ReservedPort::reserve();
    QVERIFY2(closedPort.isValid(), qPrintable(closedPort.errorString()));
    QTemporaryDir dataDir;
    QVERIFY(dataDir.isValid());

    updateDlg dialog;
    dialog.setDataDir(dataDir.path() + "/");
    dialog.setUpdateInfo(QJsonObject{{"firmwarePackage",
                                      QString("http://127.0.0.1:%1/f.pkg").arg(closedPort.port())}},
                         {"firmware"});
    child<QPushButton>(dialog, "uninstallButton")->click();
    QTRY_COMPARE(child<QLabel>(dialog, "lb_install")->text(),
                 QStringLiteral("Download failed, please check the network"));
    // After the failure the dialog stays on the progress page.
    QCOMPARE(currentPage(dialog), QStringLiteral("pageThird"));
}

void UpdateDlgTest::dragArea_data() {
    QTest::addColumn<int>("pageIndex");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("drags");

    // Positions are in dialog coordinates. Widgets on a page are offset by the stack's (10, 60),
    // so the question label at (110, 70) on its page is hit at (122, 132).
    QTest::newRow("top strip") << 0 << QPoint(300, 30) << true;
    QTest::newRow("border") << 0 << QPoint(3, 200) << true;
    // The close button spans (562, 20) to (580, 38), so (570, 28) lies inside it.
    QTest::newRow("close button") << 0 << QPoint(570, 28) << false;
    QTest::newRow("empty part of first page") << 0 << QPoint(20, 300) << true;
    QTest::newRow("question label") << 0 << QPoint(10 + 112, 60 + 72) << false;
    QTest::newRow("update button") << 0 << QPoint(10 + 305, 60 + 195) << false;
    QTest::newRow("progress bar") << 1 << QPoint(10 + 50, 60 + 245) << false;
    QTest::newRow("empty part of progress page") << 1 << QPoint(20, 70) << true;
    QTest::newRow("confirm button") << 2 << QPoint(10 + 245, 60 + 195) << false;
}

void UpdateDlgTest::dragArea() {
    QFETCH(int, pageIndex);
    QFETCH(QPoint, pos);
    QFETCH(bool, drags);

    updateDlg dialog;
    // The page is switched directly, because isDragArea judges the current page's widgets.
    dialog.findChild<QStackedWidget*>()->setCurrentIndex(pageIndex);
    QCOMPARE(dialog.isDragArea(pos), drags);
}

void UpdateDlgTest::dragMovesWindow() {
    updateDlg dialog;
    dialog.move(100, 100);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QPoint start = dialog.pos();

    const QPoint grab(300, 30);
    // The press lands at (300, 30), in the top strip that the drag-area test shows as draggable.
    QMouseEvent press(QEvent::MouseButtonPress, grab, dialog.mapToGlobal(grab), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &press);
    // Moving by (40, 25) in global coordinates should move the window by the same amount.
    const QPoint to = dialog.mapToGlobal(grab) + QPoint(40, 25);
    QMouseEvent drag(QEvent::MouseMove, dialog.mapFromGlobal(to), to, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&dialog, &drag);
    QMouseEvent release(QEvent::MouseButtonRelease, dialog.mapFromGlobal(to), to, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &release);
    QCOMPARE(dialog.pos(), start + QPoint(40, 25));
}

void UpdateDlgTest::clientPackageOffersRestart() {
    updateDlg dialog;
    QStringList storedVersions;
    int preparations = 0;
    UpdateInstallers installers;
    installers.prepareClient = [&] {
        ++preparations;
        return true;
    };
    installers.storeClientVersion = [&](const QString& version) { storedVersions << version; };
    dialog.setInstallers(installers);
    QSignalSpy needUpdate(&dialog, &updateDlg::needupdate);

    // Starts the update, then reports a finished client package with its version.
    dialog.on_uninstallButton_clicekd();
    dialog.on_clientPackageDownLoadFinished("3.1.4");
    QCOMPARE(currentPage(dialog), QStringLiteral("pageFirst"));
    QCOMPARE(child<QLabel>(dialog, "lb_text")->text(),
             QStringLiteral("The download is complete,Restart now?"));
    auto* button = child<QPushButton>(dialog, "uninstallButton");
    QCOMPARE(button->text(), QStringLiteral("Restart Now"));
    // The update is made ready for installing at exit once, and its version stored.
    QCOMPARE(preparations, 1);
    QCOMPARE(storedVersions, QStringList{"3.1.4"});

    button->click();
    // After the restart offer, clicking the button emits needupdate once.
    QCOMPARE(needUpdate.size(), 1);
    // The button no longer starts the update.
    QCOMPARE(currentPage(dialog), QStringLiteral("pageFirst"));
}

void UpdateDlgTest::clientPackageWithoutUpdaterChangesNothing() {
    updateDlg dialog;
    bool stored = false;
    int preparations = 0;
    UpdateInstallers installers;
    // prepareClient returning false leaves the progress page and the Update text unchanged, and
    // stores no version.
    installers.prepareClient = [&] {
        ++preparations;
        return false;
    };
    installers.storeClientVersion = [&](const QString&) { stored = true; };
    dialog.setInstallers(installers);

    dialog.on_uninstallButton_clicekd();
    dialog.on_clientPackageDownLoadFinished("3.1.4");
    QCOMPARE(currentPage(dialog), QStringLiteral("pageThird"));
    QCOMPARE(child<QPushButton>(dialog, "uninstallButton")->text(), QStringLiteral("Update"));
    QCOMPARE(preparations, 1);
    QVERIFY(!stored);
}

void UpdateDlgTest::pageBundleInstallsAndCloses() {
    updateDlg dialog;
    int installs = 0;
    UpdateInstallers installers;
    installers.installPageBundle = [&] { ++installs; };
    dialog.setInstallers(installers);
    // Shown so that closing can be observed: a finished page bundle installs once, sets the status
    // and accepts the dialog.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    dialog.on_htmlPackageDownLoadFinished("1.0");
    QCOMPARE(installs, 1);
    QCOMPARE(child<QLabel>(dialog, "lb_install")->text(), QStringLiteral("Update Complete"));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
}

void UpdateDlgTest::firmwareFlashes() {
    updateDlg dialog;
    QString statusWhileFlashing;
    UpdateInstallers installers;
    // Records the status shown while flashing, then replaces it. The dialog must not overwrite
    // "done" after flashFirmware returns.
    installers.flashFirmware = [&] {
        statusWhileFlashing = child<QLabel>(dialog, "lb_install")->text();
        dialog.setStatusText("done");
    };
    dialog.setInstallers(installers);
    dialog.on_firmPackageDownLoadFinished("1.0");
    QCOMPARE(statusWhileFlashing, QStringLiteral("正在更新固件，请勿插拔鼠标"));
    QCOMPARE(child<QLabel>(dialog, "lb_install")->text(), QStringLiteral("done"));
}

// QTEST_MAIN creates the application the widgets need and runs every slot in declaration order.
QTEST_MAIN(UpdateDlgTest)
#include "tst_updatedlg.moc"
