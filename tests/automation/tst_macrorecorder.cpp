#include "automation/MacroRecorder.h"
#include "platform/KeyboardRecorder.h"

#include <linux/input-event-codes.h>
#include <QGuiApplication>
#include <QtTest>
#include <memory>

namespace {

// Stands for the desktop's keyboard: the test types the keys, and can make starting fail.
class FakeKeyboard final : public KeyboardRecorder {
public:
    FakeKeyboard() : KeyboardRecorder(nullptr) {}

    bool start(QString* error) override {
        if (!startWorks) {
            *error = QStringLiteral("no keyboard here");
            return false;
        }
        running = true;
        return true;
    }
    void stop() override { running = false; }
    bool isRecording() const override { return running; }

    // Keys reach the signal whether or not this recorder runs: another user of the same
    // recorder may have started it.
    void press(int linuxKeyCode) { emit key(linuxKeyCode, true); }
    void release(int linuxKeyCode) { emit key(linuxKeyCode, false); }

    bool startWorks = true;
    bool running = false;
};

// One recorder over a fake keyboard, with a clock the test sets, collecting each item as its
// four strings joined by spaces.
struct Fixture {
    Fixture()
        : recorder(
              keyboard,
              [this](const QString& a, const QString& b, const QString& c, const QString& d) {
                  items << QStringList{a, b, c, d}.join(QLatin1Char(' '));
              },
              [this] { return now; }) {}

    FakeKeyboard keyboard;
    qint64 now = 1'000'000;
    QStringList items;
    MacroRecorder recorder;
};

}  // namespace

class MacroRecorderTest : public QObject {
    Q_OBJECT

private slots:
    void firstPressGivesOnlyItsKeyStep() {
        Fixture f;
        QVERIFY(f.recorder.startRecording());
        f.now += 700;
        f.keyboard.press(KEY_A);
        QCOMPARE(f.items, QStringList{"0 1 30 0"});
    }

    void laterStepsComeAfterTheirDelays() {
        Fixture f;
        QVERIFY(f.recorder.startRecording());
        f.now += 50;
        f.keyboard.press(KEY_A);
        f.now += 120;
        f.keyboard.press(KEY_UP);
        f.now += 35;
        f.keyboard.release(KEY_A);
        f.now += 0;
        f.keyboard.release(KEY_UP);
        QCOMPARE(f.items, (QStringList{"0 1 30 0", "2 120 0 0", "0 1 72 1", "2 35 0 0", "0 0 30 0",
                                       "2 0 0 0", "0 0 72 1"}));
    }

    // A key already down when recording starts: its release counts from the start, and the
    // next press is still the first one.
    void aReleaseBeforeAnyPressCountsFromTheStart() {
        Fixture f;
        QVERIFY(f.recorder.startRecording());
        f.now += 250;
        f.keyboard.release(KEY_B);
        f.now += 40;
        f.keyboard.press(KEY_C);
        QCOMPARE(f.items, (QStringList{"2 250 0 0", "0 0 48 0", "0 1 46 0"}));
    }

    void repeatsOfAHeldKeyGiveNothing() {
        Fixture f;
        QVERIFY(f.recorder.startRecording());
        f.keyboard.press(KEY_SPACE);
        for (int repeat = 0; repeat < 5; ++repeat) {
            f.now += 33;
            f.keyboard.press(KEY_SPACE);
        }
        f.now += 10;
        f.keyboard.release(KEY_SPACE);
        // The release's delay counts from the recorded press, not from the last repeat.
        QCOMPARE(f.items, (QStringList{"0 1 57 0", "2 175 0 0", "0 0 57 0"}));
    }

    // Left and right Ctrl share scan code 29: the right one's press is no repeat of the left.
    void bothCtrlKeysHeldAreTwoKeys() {
        Fixture f;
        QVERIFY(f.recorder.startRecording());
        f.keyboard.press(KEY_LEFTCTRL);
        f.now += 10;
        f.keyboard.press(KEY_RIGHTCTRL);
        f.now += 10;
        f.keyboard.release(KEY_RIGHTCTRL);
        f.now += 10;
        f.keyboard.release(KEY_LEFTCTRL);
        QCOMPARE(f.items, (QStringList{"0 1 29 0", "2 10 0 0", "0 1 29 1", "2 10 0 0", "0 0 29 1",
                                       "2 10 0 0", "0 0 29 0"}));
    }

    void aKeyHeldAcrossARestartIsPressedOnce() {
        Fixture f;
        QVERIFY(f.recorder.startRecording());
        f.keyboard.press(KEY_W);
        f.recorder.stopRecording();
        f.items.clear();

        f.now += 5000;
        QVERIFY(f.recorder.startRecording());
        f.now += 30;
        f.keyboard.press(KEY_W);  // still held: a repeat
        f.now += 20;
        f.keyboard.release(KEY_W);
        f.now += 100;
        f.keyboard.press(KEY_W);  // the first new press after the start
        QCOMPARE(f.items, (QStringList{"2 50 0 0", "0 0 17 0", "0 1 17 0"}));
    }

    void delaysAreNeverNegative() {
        Fixture f;
        QVERIFY(f.recorder.startRecording());
        f.keyboard.press(KEY_Q);
        f.now -= 3'600'000;
        f.keyboard.release(KEY_Q);
        QCOMPARE(f.items, (QStringList{"0 1 16 0", "2 0 0 0", "0 0 16 0"}));
    }

    void startingAgainRestartsTheTimeBase() {
        Fixture f;
        QVERIFY(f.recorder.startRecording());
        f.now += 100;
        f.keyboard.press(KEY_A);
        f.keyboard.release(KEY_A);
        f.items.clear();

        f.now += 400;
        QVERIFY(f.recorder.startRecording());
        QVERIFY(f.recorder.isRecording());
        f.now += 300;
        f.keyboard.press(KEY_B);
        f.now += 60;
        f.keyboard.release(KEY_B);
        QCOMPARE(f.items, (QStringList{"0 1 48 0", "2 60 0 0", "0 0 48 0"}));
    }

    void nothingIsRecordedAfterStop() {
        Fixture f;
        QVERIFY(f.recorder.startRecording());
        f.recorder.stopRecording();
        QVERIFY(!f.recorder.isRecording());
        QVERIFY(!f.keyboard.running);
        f.keyboard.press(KEY_A);
        f.keyboard.release(KEY_A);
        QCOMPARE(f.items, QStringList{});
    }

    void stoppingWhenNotRecordingDoesNothing() {
        Fixture f;
        f.recorder.stopRecording();
        QVERIFY(!f.recorder.isRecording());
        f.keyboard.press(KEY_A);
        QCOMPARE(f.items, QStringList{});
        QVERIFY(f.recorder.startRecording());
        f.keyboard.press(KEY_S);
        QCOMPARE(f.items, QStringList{"0 1 31 0"});
    }

    void keysWithoutAScanCodeAreLeftOut() {
        Fixture f;
        QVERIFY(f.recorder.startRecording());
        f.now += 10;
        f.keyboard.press(KEY_FN);
        f.now += 10;
        f.keyboard.release(KEY_FN);
        f.now += 10;
        f.keyboard.press(KEY_D);
        f.now += 10;
        f.keyboard.release(KEY_D);
        QCOMPARE(f.items, (QStringList{"0 1 32 0", "2 10 0 0", "0 0 32 0"}));
    }

    void aFailedStartIsLoggedAndRecordsNothing() {
        Fixture f;
        f.keyboard.startWorks = false;
        QTest::ignoreMessage(QtWarningMsg, "cannot record keystrokes: no keyboard here");
        QVERIFY(!f.recorder.startRecording());
        QVERIFY(!f.recorder.isRecording());
        f.keyboard.press(KEY_A);
        QCOMPARE(f.items, QStringList{});
    }

    // The offscreen platform has no desktop to watch.
    void withoutAnXDisplayStartFails() {
        const std::unique_ptr<KeyboardRecorder> keyboard = KeyboardRecorder::create();
        QString error;
        QVERIFY(!keyboard->start(&error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!keyboard->isRecording());
        keyboard->stop();

        QStringList items;
        MacroRecorder recorder(*keyboard, [&](const QString& a, const QString&, const QString&,
                                              const QString&) { items << a; });
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^cannot record keystrokes: .+")));
        QVERIFY(!recorder.startRecording());
        QVERIFY(!recorder.isRecording());
    }

    void theSystemClockGivesWholeMilliseconds() {
        FakeKeyboard keyboard;
        QStringList delays;
        MacroRecorder recorder(
            keyboard, [&](const QString& a, const QString& b, const QString&, const QString&) {
                if (a == QLatin1String("2")) {
                    delays << b;
                }
            });
        QVERIFY(recorder.startRecording());
        keyboard.press(KEY_A);
        keyboard.release(KEY_A);
        QCOMPARE(delays.size(), 1);
        bool isNumber = false;
        QVERIFY(delays[0].toLongLong(&isNumber) >= 0);
        QVERIFY(isNumber);
    }
};

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    MacroRecorderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_macrorecorder.moc"
