/*
 * Checks, on an X server that lacks the RECORD extension, that starting a keyboard recorder fails
 * with an error naming RECORD and leaves nothing recording. It also checks that MacroRecorder
 * turns that failure into a logged warning and produces no item. Both tests call stop after the
 * failed start, so stopping an idle recorder is exercised too.
 */
#include "automation/MacroRecorder.h"
#include "platform/KeyboardRecorder.h"

#include <QGuiApplication>
#include <QtTest>
#include <memory>

// Runs on an X server started without the RECORD extension.
class RecordingWithoutRecordExtensionTest : public QObject {
    Q_OBJECT

private slots:
    void startFailsAndSaysWhy() {
        // The expected error only holds under the xcb platform plugin, so a run under any other
        // platform stops here.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        const std::unique_ptr<KeyboardRecorder> keyboard = KeyboardRecorder::create();
        QString error;
        QVERIFY(!keyboard->start(&error));
        QVERIFY2(error.contains(QStringLiteral("RECORD")), qPrintable(error));
        QVERIFY(!keyboard->isRecording());
        keyboard->stop();
    }

    void theMacroRecorderLogsTheReason() {
        const std::unique_ptr<KeyboardRecorder> keyboard = KeyboardRecorder::create();
        int items = 0;
        MacroRecorder recorder(*keyboard, [&](const QString&, const QString&, const QString&,
                                              const QString&) { ++items; });
        // ignoreMessage both hides the warning and requires it: the test fails if no matching
        // warning is logged.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("^cannot record keystrokes: .*no RECORD extension")));
        QVERIFY(!recorder.startRecording());
        QVERIFY(!recorder.isRecording());
        recorder.stopRecording();
        QCOMPARE(items, 0);
    }
};

QTEST_MAIN(RecordingWithoutRecordExtensionTest)

#include "tst_recordingwithoutrecordextension.moc"
