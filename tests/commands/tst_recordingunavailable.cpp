/*
 * Checks that startRecord fails cleanly when neither keyboard source can run. A
 * FallbackKeyboardRecorder is built from an evdev recorder that scans an empty temporary directory
 * and from a window recorder given no window. Its start must fail and name both reasons. The same
 * recorder is then wired through MacroRecorder, SettingsCommands and the command table, and a
 * startRecord request must come back as a Failure while nothing records.
 */
#include "FakeSettingsHost.h"
#include "automation/MacroRecorder.h"
#include "commands/CommandDispatcher.h"
#include "commands/CommandTable.h"
#include "commands/SettingsCommands.h"
#include "platform/FallbackKeyboardRecorder.h"
#include "platform/linux/EvdevKeyboardDeviceSource.h"
#include "platform/linux/EvdevKeyboardRecorder.h"
#include "platform/linux/WindowKeyboardRecorder.h"

#include <QTemporaryDir>
#include <QtTest>

// A program with no keyboard device it may read and no window to type into (no GUI application
// at all): the page is told that recording failed, never that it runs.
class RecordingUnavailableTest : public QObject {
    Q_OBJECT

private slots:
    void startRecordFails() {
        // An empty, freshly made directory stands in for the device folder, so the evdev source
        // finds no keyboard to open.
        QTemporaryDir noDevices;
        QVERIFY(noDevices.isValid());
        FallbackKeyboardRecorder keyboard(
            std::make_unique<EvdevKeyboardRecorder>(
                std::make_unique<EvdevKeyboardDeviceSource>(noDevices.path()), nullptr),
            std::make_unique<WindowKeyboardRecorder>(nullptr), nullptr);
        QString error;
        QVERIFY(!keyboard.start(&error));
        // The error must carry the reason of each recorder tried, not only the last one that
        // failed.
        QVERIFY2(error.contains(QStringLiteral("no keyboard found")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("no window")), qPrintable(error));

        FakeSettingsHost host;
        FakeAutostartEntry autostart;
        FakeMouseSettings mouse;
        MacroRecorder recorder(
            keyboard, [](const QString&, const QString&, const QString&, const QString&) {});
        SettingsCommands commands(
            host, [&host] { return host.window(); }, host, autostart, mouse, recorder);
        CommandDispatcher dispatcher;
        registerCommandTable(dispatcher, commands);

        const CommandReply reply =
            dispatcher.dispatchRequest(QStringLiteral(R"({"funcname":"startRecord"})"));
        QCOMPARE(reply.kind, CommandReply::Kind::Failure);
        QCOMPARE(reply.text, QStringLiteral("startRecord failed"));
        QVERIFY(!recorder.isRecording());
    }
};

QTEST_GUILESS_MAIN(RecordingUnavailableTest)
#include "tst_recordingunavailable.moc"
