// requestQuit ends the event loop whatever the top-level windows say: a window that refuses to
// close, or the tray icon's window that a tray host keeps on screen, must not keep the program
// running once it has decided to quit.

#include "shell/QuitRequest.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QWidget>
#include <QtTest>

namespace {

// Far longer than a loop needs to notice a posted exit.
constexpr int kLoopGuardMs = 5000;
constexpr int kGuardExitCode = 99;

// Stays on screen when asked to close, like a window whose close button only hides elsewhere
// or an icon that its host keeps mapped.
class StubbornWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// Hides itself and refuses, as the main window does when it goes to the tray.
class HidingWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override {
        hide();
        event->ignore();
    }
};

// Runs the application's event loop; kGuardExitCode when nothing else ended it in time.
int runLoop() {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(kGuardExitCode); });
    guard.start(kLoopGuardMs);
    return QCoreApplication::exec();
}

}  // namespace

class QuitRequestTest : public QObject {
    Q_OBJECT

private slots:
    // Each case stands for a new run of the program on the same application object.
    void init() { qApp->setProperty(kQuitRequestedProperty, QVariant()); }

    void endsTheLoopWhateverTheWindowsSay_data();
    void endsTheLoopWhateverTheWindowsSay();
    void askedBeforeTheLoopRunsStillEndsIt();
    void askedTwiceEndsTheLoopOnce();
};

void QuitRequestTest::endsTheLoopWhateverTheWindowsSay_data() {
    QTest::addColumn<bool>("stubborn");
    QTest::addColumn<bool>("hiding");
    QTest::newRow("no windows") << false << false;
    QTest::newRow("a window that hides instead of closing") << false << true;
    QTest::newRow("a window that stays visible") << true << false;
    QTest::newRow("a hiding main window and a visible icon window") << true << true;
}

void QuitRequestTest::endsTheLoopWhateverTheWindowsSay() {
    QFETCH(bool, stubborn);
    QFETCH(bool, hiding);
    StubbornWindow icon;
    HidingWindow main;
    if (stubborn) {
        icon.show();
        QVERIFY(QTest::qWaitForWindowExposed(&icon));
    }
    if (hiding) {
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
    }
    QTimer::singleShot(0, [] { requestQuit(); });
    QCOMPARE(runLoop(), 0);
    QVERIFY(isQuitRequested());
}

void QuitRequestTest::askedBeforeTheLoopRunsStillEndsIt() {
    requestQuit();
    QCOMPARE(runLoop(), 0);
}

void QuitRequestTest::askedTwiceEndsTheLoopOnce() {
    QTimer::singleShot(0, [] {
        requestQuit();
        requestQuit();
    });
    QCOMPARE(runLoop(), 0);
    // A later loop, such as a dialog's during teardown, is not ended by the earlier request.
    QTimer::singleShot(50, [] { QCoreApplication::exit(7); });
    QCOMPARE(runLoop(), 7);
}

QTEST_MAIN(QuitRequestTest)
#include "tst_quitrequest.moc"
