#include "platform/GlobalShortcut.h"
#include "platform/MouseSettings.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QtTest>

namespace {
const QKeySequence kCtrlAltK(QStringLiteral("Ctrl+Alt+K"));
}

// A program without a GUI application (a tool, a test of the page commands) has neither an X
// connection nor style hints: nothing can be applied, and nothing may claim it was.
class WithoutGuiApplicationTest : public QObject {
    Q_OBJECT

private slots:
    void noHotKeyIsRegistered() {
        auto shortcut = GlobalShortcut::create();
        QVERIFY(!shortcut->setShortcut(kCtrlAltK));
        QVERIFY(!shortcut->isRegistered());
        QCOMPARE(shortcut->shortcut(), kCtrlAltK);
    }

    void noMouseSettingIsApplied() {
        auto mouse = MouseSettings::create();
        QVERIFY(!mouse->setSpeed(10));
        QCOMPARE(mouse->speed(), std::nullopt);
        QVERIFY(!mouse->setWheelScrollLines(3));
        QVERIFY(!mouse->setDoubleClickInterval(500));
    }
};

// On the offscreen platform there is no X server to ask; the program's own hints still change.
class OffscreenTest : public QObject {
    Q_OBJECT

private slots:
    void noHotKeyIsRegistered() {
        auto shortcut = GlobalShortcut::create();
        QVERIFY(!shortcut->setShortcut(kCtrlAltK));
        QVERIFY(!shortcut->isRegistered());
    }

    void onlyTheProgramsOwnSettingsChange() {
        auto mouse = MouseSettings::create();
        QVERIFY(!mouse->setSpeed(10));
        QCOMPARE(mouse->speed(), std::nullopt);
        QVERIFY(mouse->setWheelScrollLines(7));
        QCOMPARE(QGuiApplication::styleHints()->wheelScrollLines(), 7);
        QVERIFY(mouse->setDoubleClickInterval(480));
        QCOMPARE(QGuiApplication::styleHints()->mouseDoubleClickInterval(), 480);
    }
};

int main(int argc, char** argv) {
    // The desktop's own settings store is only used in a GNOME session; keep the user's out of it.
    qunsetenv("XDG_CURRENT_DESKTOP");
    int status = 0;
    {
        QCoreApplication application(argc, argv);
        WithoutGuiApplicationTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication application(argc, argv);
        OffscreenTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "tst_platformwithoutdisplay.moc"
