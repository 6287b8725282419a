#include "automation/MacroRecorder.h"
#include "platform/FallbackKeyboardRecorder.h"
#include "platform/linux/EvdevKeyboardDeviceSource.h"
#include "platform/linux/EvdevKeyboardRecorder.h"
#include "platform/linux/WindowKeyboardRecorder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <QtTest>

#include <linux/input-event-codes.h>
#include <memory>

namespace {

using Key = QPair<int, bool>;
using Keys = QVector<Key>;

// The X key code a Wayland or X11 keyboard event carries for a Linux key code.
constexpr quint32 nativeCode(int linuxKeyCode) {
    return static_cast<quint32>(linuxKeyCode) + 8;
}

// Delivers a key event to a window as the platform would: the window first, which hands it to
// its focused widget.
void deliver(QWindow* window, QEvent::Type type, Qt::Key qtKey, quint32 scanCode,
             bool autoRepeat = false, const QString& text = {}) {
    QKeyEvent event(type, qtKey, Qt::NoModifier, scanCode, 0, 0, text, autoRepeat);
    QCoreApplication::sendEvent(window, &event);
}

// Takes the text of the keys pressed while it has the keyboard. (Not a QLineEdit: its input
// method crashes Qt's Wayland platform on a compositor without a seat.)
class KeyTarget final : public QWidget {
public:
    explicit KeyTarget(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    QString text;

protected:
    void keyPressEvent(QKeyEvent* event) override { text += event->text(); }
};

// A shown window with a widget that has the keyboard.
struct ClientWindow {
    ClientWindow() {
        auto* layout = new QVBoxLayout(&widget);
        field = new KeyTarget(&widget);
        layout->addWidget(field);
        widget.resize(320, 120);
        widget.show();
        field->setFocus();
    }
    QWindow* window() const { return widget.windowHandle(); }

    QWidget widget;
    KeyTarget* field = nullptr;
};

}  // namespace

class WindowKeyboardRecorderTest : public QObject {
    Q_OBJECT

private slots:
    void withoutAWindowNothingCanBeRecorded() {
        QVERIFY(QGuiApplication::topLevelWindows().isEmpty());
        WindowKeyboardRecorder recorder(nullptr);
        QString error;
        QVERIFY(!recorder.start(&error));
        QVERIFY(!recorder.isRecording());
        QVERIFY2(error.contains(QStringLiteral("no window")), qPrintable(error));
    }

    void keysTypedIntoTheWindow_data() {
        QTest::addColumn<QEvent::Type>("type");
        QTest::addColumn<int>("linuxKey");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<Keys>("keys");
        QTest::newRow("press") << QEvent::KeyPress << KEY_A << false << Keys{{KEY_A, true}};
        QTest::newRow("release") << QEvent::KeyRelease << KEY_A << false << Keys{{KEY_A, false}};
        QTest::newRow("extended key")
            << QEvent::KeyPress << KEY_RIGHTCTRL << false << Keys{{KEY_RIGHTCTRL, true}};
        QTest::newRow("auto-repeat press is a press")
            << QEvent::KeyPress << KEY_A << true << Keys{{KEY_A, true}};
        // The key is still held: the release of a repeat pair is no release.
        QTest::newRow("auto-repeat release is dropped")
            << QEvent::KeyRelease << KEY_A << true << Keys{};
        // Made up by a program (as QTest does): no key was typed.
        QTest::newRow("event without a scan code") << QEvent::KeyPress << -8 << false << Keys{};
    }

    void keysTypedIntoTheWindow() {
        QFETCH(QEvent::Type, type);
        QFETCH(int, linuxKey);
        QFETCH(bool, autoRepeat);
        QFETCH(Keys, keys);
        ClientWindow client;
        QVERIFY(QTest::qWaitForWindowExposed(client.window()));
        WindowKeyboardRecorder recorder(nullptr);
        Keys seen;
        connect(&recorder, &KeyboardRecorder::key, [&seen](int code, bool pressed) {
            seen.append({code, pressed});
        });
        QString error;
        QVERIFY2(recorder.start(&error), qPrintable(error));
        QCOMPARE(recorder.reach(), KeyboardRecorder::Reach::OwnWindows);

        deliver(client.window(), type, Qt::Key_A, nativeCode(linuxKey), autoRepeat);
        QCOMPARE(seen, keys);
    }

    // The window hands the key to its widgets: recorded once, and the field still gets it.
    void keyIsRecordedOnceAndStillReachesTheWindow() {
        ClientWindow client;
        QVERIFY(QTest::qWaitForWindowExposed(client.window()));
        WindowKeyboardRecorder recorder(nullptr);
        Keys seen;
        connect(&recorder, &KeyboardRecorder::key, [&seen](int code, bool pressed) {
            seen.append({code, pressed});
        });
        QVERIFY(recorder.start(nullptr));
        QVERIFY(recorder.start(nullptr));  // a restart adds no second filter

        deliver(client.window(), QEvent::KeyPress, Qt::Key_Q, nativeCode(KEY_Q), false, "q");
        deliver(client.window(), QEvent::KeyRelease, Qt::Key_Q, nativeCode(KEY_Q), false, "q");
        QCOMPARE(seen, (Keys{{KEY_Q, true}, {KEY_Q, false}}));
        QCOMPARE(client.field->text, QStringLiteral("q"));

        recorder.stop();
        QVERIFY(!recorder.isRecording());
        deliver(client.window(), QEvent::KeyPress, Qt::Key_W, nativeCode(KEY_W), false, "w");
        QCOMPARE(seen.size(), 2);
        QCOMPARE(client.field->text, QStringLiteral("qw"));
    }

    // The session's choice on Wayland: no keyboard device can be read here, so the recording
    // falls back to this window, says so, and records its keys as macro steps.
    void withoutKeyboardDevicesTheWindowIsRecorded() {
        ClientWindow client;
        QVERIFY(QTest::qWaitForWindowExposed(client.window()));
        QTemporaryDir noDevices;
        QVERIFY(noDevices.isValid());
        FallbackKeyboardRecorder keyboard(
            std::make_unique<EvdevKeyboardRecorder>(
                std::make_unique<EvdevKeyboardDeviceSource>(noDevices.path()), nullptr),
            std::make_unique<WindowKeyboardRecorder>(nullptr), nullptr);
        QStringList items;
        MacroRecorder macro(
            keyboard,
            [&items](const QString& a, const QString& b, const QString& c, const QString& d) {
                items << QStringList{a, b, c, d}.join(QLatin1Char(' '));
            },
            [] { return qint64(5); });
        QVERIFY(macro.startRecording());
        QVERIFY(macro.isRecording());
        QVERIFY(!macro.seesWholeDesktop());

        deliver(client.window(), QEvent::KeyPress, Qt::Key_Up, nativeCode(KEY_UP));
        deliver(client.window(), QEvent::KeyPress, Qt::Key_Up, nativeCode(KEY_UP), true);
        deliver(client.window(), QEvent::KeyRelease, Qt::Key_Up, nativeCode(KEY_UP), true);
        deliver(client.window(), QEvent::KeyRelease, Qt::Key_Up, nativeCode(KEY_UP));
        QCOMPARE(items, (QStringList{"0 1 72 1", "2 0 0 0", "0 0 72 1"}));

        macro.stopRecording();
        QVERIFY(!macro.isRecording());
        deliver(client.window(), QEvent::KeyPress, Qt::Key_Up, nativeCode(KEY_UP));
        QCOMPARE(items.size(), 3);
    }
};

QTEST_MAIN(WindowKeyboardRecorderTest)
#include "tst_windowkeyboardrecorder.moc"
