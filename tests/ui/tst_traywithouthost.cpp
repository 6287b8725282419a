// The close button on a desktop that shows no tray icons at all (weston, and no
// StatusNotifierWatcher on the session bus): hiding the window would leave no way back, so it is
// minimised instead, and the program says so.

#include "PrivateSessionBus.h"
#include "browser/ClientHandler.h"
#include "profiles/ProfileCache.h"
#include "ui/zelk.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

class TrayWithoutHostTest : public QObject {
    Q_OBJECT

private slots:
    void closeMinimisesAndTheWindowStaysReachable() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        QTemporaryDir appDir;
        QVERIFY(appDir.isValid());
        ClientHandler client(QStringList(), appDir.path());
        ProfileCache profiles;
        zelk window(
            client, profiles, [](const QString&) { return QString(); }, nullptr);
        window.setUpTray();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());

        QVERIFY(!window.hideToTray());
        QVERIFY(window.isVisible());
        QVERIFY(window.isMinimized());

        // As a second start of the program does.
        window.bringToFront();
        QTRY_VERIFY(!window.isMinimized());
        QVERIFY(window.isVisible());
    }
};

int main(int argc, char** argv) {
    // No watcher on a bus of the test's own, rather than whatever the machine's bus offers.
    PrivateSessionBus privateBus;
    if (!privateBus.startAsSessionBus()) {
        return 1;
    }
    QApplication application(argc, argv);
    TrayWithoutHostTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_traywithouthost.moc"
