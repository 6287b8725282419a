// The page's daily workflows, driven as a person would through the real client with the device
// simulator: recording macros with the keyboard, editing and writing them, statuses that stay
// true and in their place, warnings before edits or slots are lost, two modes bound to one
// program, the events list, and every text in the chosen language.
#include "BuiltClientAppDir.h"
#include "ClientAppDir.h"
#include "ClientTestMacros.h"
#include "FileDialogChoice.h"
#include "PagePerson.h"
#include "RunningClient.h"
#include "SimulatorState.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "ToolRun.h"

#include <QClipboard>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Upper bound for waits made directly by this file, here the poll of the clipboard after the
// events are copied.
constexpr int kUiTimeoutMs = 10000;
// The process monitor looks every 3 s; a change shows within two looks.
constexpr int kProcessTimeoutMs = 12000;
// The simulator's id of the keyboard: simDevice reads its state by this id and runDcsim detaches
// it by the same string, so both must use this exact spelling.
const QString kKeyboard = QStringLiteral("HID\\Vid_04d9&Pid_a0f1");
// A regular expression given to xdotool --name; the caret anchors it at the start of the title, so
// any title that begins this way matches.
const QString kWindowTitle = QStringLiteral("^Korvanite Gaming Keyboard");

// The client's window gets the X input focus, so that keys typed on the desktop reach its page.
ToolResult focusClientWindow() {
    // The first --sync makes the search wait until a visible window matches, the second makes
    // windowfocus wait until focus has moved, so a zero exit code means keys typed next go to the
    // client's window.
    return xdotool(
        {"search", "--sync", "--onlyvisible", "--name", kWindowTitle, "windowfocus", "--sync"});
}

// Reads the keyboard's state from the simulator and counts its nonzero memory bytes; a missing or
// non-integer field gives -1, which matches neither the 0 nor the positive counts the tests
// expect.
int keyboardMemoryBytes(const ClientAppDir& dir) {
    return simDevice(dir, kKeyboard).value("memoryNonZeroBytes").toInt(-1);
}

// The page's mode file with the given bindingProcess for modes 1 to 4.
QByteArray modesFile(const QStringList& programs) {
    // The mode names in mode order; the loop writes index i + 1, so the first program of the list
    // binds Game, mode 1.
    const QStringList names{"Game", "Office", "Media", "Streaming"};
    // The file marks mode 1 as the current mode.
    QByteArray xml =
        "<?xml version=\"1.0\"?>\n<conf>\n\t<modeSetting current=\"1\">\n\t\t<modes>\n";
    // QStringList::value returns an empty string past the end, so modesFile({path}) binds Game and
    // leaves the other three modes with an empty bindingProcess.
    for (int i = 0; i < names.size(); ++i) {
        // toHtmlEscaped turns quotes, ampersands and angle brackets of a path into entities, so no
        // path can end the attribute early.
        xml += QStringLiteral("\t\t\t<mode index=\"%1\" name=\"%2\" bindingProcess=\"%3\" />\n")
                   .arg(i + 1)
                   .arg(names.at(i), programs.value(i).toHtmlEscaped())
                   .toUtf8();
    }
    return xml + "\t\t</modes>\n\t</modeSetting>\n</conf>\n";
}

// JavaScript that lists the macro's steps as one text. Delay rows become the word "delay" whatever
// their value; other rows lose the remove mark and the press or release arrow, so one key gives
// "Press A, delay, Release A". The same text is shown in failure messages.
const char* const kSteps =
    "Array.from(document.querySelectorAll('#macro-steps li'))"
    ".map(li => li.dataset.kind === 'delay' ? 'delay' : "
    "li.textContent.replace('✕', '').replace(/[↓↑]/, '').trim()).join(', ')";

}  // namespace

// Each test starts its own client through startClient and leaves it to cleanup, so no state
// carries over from one test to the next.
class PageWorkflowsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test, a failed one too: the bound program is stopped first, then the client
    // is destroyed.
    void cleanup();

    void recordingKeepsTypedKeysOffThePage();
    void invalidDelayIsNeverWritten_data();
    void invalidDelayIsNeverWritten();
    void recordingShowsTheStepsAgainstTheSlot();
    void statusesFollowTheSteps();
    void propertyReadHasItsOwnStatus();
    void statusesDoNotMoveTheButtons();
    void unpluggingWithUnsavedEditsSaysSo_data();
    void unpluggingWithUnsavedEditsSaysSo();
    void clearingASlotAsksFirst();
    void importAsksBeforeReplacingTheBindings();
    void eventsShowNewestFirstAndAreClearedAndCopied();
    void programBoundToTwoModesIsFollowedByOne();
    void pageStartsInTheConfiguredLanguage_data();
    void pageStartsInTheConfiguredLanguage();
    void languageListIsTheShippedTable();
    void statusesFollowALanguageSwitch();

private:
    // A new Person over the current client's page on each call; startClient must have run first,
    // or m_client is null.
    Person person() { return Person(m_client->page()); }
    void startClient(std::unique_ptr<ClientAppDir> dir = builtClientAppDir());
    // The keyboard is shown with its properties read.
    bool keyboardShown() {
        // waitFor repeats the expression until it is true or the wait ends; four rows are the four
        // properties read from the simulated keyboard.
        return m_client->page().waitFor(
            "!document.getElementById('device-detail').hidden && "
            "document.querySelectorAll('#props-rows tr').length === 4");
    }
    // Reads aria-pressed once, without waiting; a missing attribute comes back as null, which is
    // not "true", so it counts as not recording.
    bool recording() {
        return m_client->page()
                   .evaluate(
                       "document.getElementById('macro-record')"
                       ".getAttribute('aria-pressed')")
                   .toString() == QLatin1String("true");
    }
    // Records the keys typed on the desktop (xdotool key names) until stepCount steps are shown.
    void recordKeys(const QStringList& keys, int stepCount, bool stop = true);

    // Replaced by each startClient and reset in cleanup.
    std::unique_ptr<RunningClient> m_client;
    // The program the modes test starts to be followed; cleanup stops it, so a failure while it
    // runs leaves nothing behind.
    QProcess m_program;
};

// Assigning destroys any earlier client before the new one is used.
void PageWorkflowsTest::startClient(std::unique_ptr<ClientAppDir> dir) {
    m_client = std::make_unique<RunningClient>(std::move(dir));
    START_CLIENT(*m_client);
}

void PageWorkflowsTest::cleanup() {
    stopProcess(m_program);
    m_client.reset();
}

// Does not focus the client window itself: the typed keys reach the page only if that window
// already holds the X focus.
void PageWorkflowsTest::recordKeys(const QStringList& keys, int stepCount, bool stop) {
    Person p = person();
    DevToolsClient& page = m_client->page();
    ACT(p.click("#tab-macros"));
    ACT(p.click("#macro-record"));
    // Typing starts only once the page says it records, so the first key is not lost.
    QVERIFY(p.waitForText("#macro-status", "^Recording"));
    // --delay 30 leaves 30 ms between key events, which the page records as delay steps.
    const ToolResult typed = xdotool(QStringList{"key", "--delay", "30"} + keys);
    QVERIFY2(typed.exitCode == 0, qPrintable(describe(typed)));
    // Waits for at least stepCount steps, since more can follow. One key gives 3 steps (press,
    // delay, release); two keys give 7: two presses, two releases and three delays. On timeout the
    // message lists the steps seen.
    QVERIFY2(page.waitFor(QStringLiteral("document.querySelectorAll('#macro-steps li').length "
                                         ">= %1")
                              .arg(stepCount)),
             qPrintable(page.evaluate(kSteps).toString()));
    // With stop false the recording keeps running, so the caller can check the page while it
    // records.
    if (stop) {
        ACT(p.click("#macro-record"));
        QVERIFY(p.waitForText("#macro-status", "^Recording stopped"));
    }
}

// --- macros -----------------------------------------------------------------------------------

void PageWorkflowsTest::recordingKeepsTypedKeysOffThePage() {
    startClient();
    Person p = person();
    DevToolsClient& page = m_client->page();
    ACT(p.click("#tab-macros"));
    ACT(p.click("#macro-record"));
    QVERIFY(p.waitForText("#macro-status", "^Recording"));
    // The Stop button has the focus: Space and Enter would press it, Tab would leave it.
    QCOMPARE(page.evaluate("document.activeElement.id"), QJsonValue("macro-record"));
    // The keys come from the desktop through xdotool, so the client's window must have the X focus
    // before typing.
    const ToolResult focused = focusClientWindow();
    QVERIFY2(focused.exitCode == 0, qPrintable(describe(focused)));
    // document.hasFocus confirms that the page itself, not only its window, has the focus.
    QVERIFY(page.waitFor("document.hasFocus()"));
    // Space and Return would press the focused Stop button and Tab would move the focus away; each
    // must instead be recorded as a step.
    const ToolResult typed = xdotool({"key", "--delay", "30", "space", "Return", "Tab", "a"});
    QVERIFY2(typed.exitCode == 0, qPrintable(describe(typed)));
    // Release A is the last step the four keys give, so once it shows, every key has been
    // recorded.
    QVERIFY2(page.waitFor(QStringLiteral("(%1).includes('Release A')").arg(kSteps)),
             qPrintable(page.evaluate(kSteps).toString()));
    // Still recording and the focus still on the button: none of the keys acted on the page.
    QVERIFY(recording());
    QCOMPARE(page.evaluate("document.activeElement.id"), QJsonValue("macro-record"));
    // Four keys give four presses, four releases and seven delays between them, 15 steps in all,
    // the count the stop status gives next.
    QCOMPARE(page.evaluate(kSteps).toString(),
             QStringLiteral("Press Space, delay, Release Space, delay, Press Enter, delay, "
                            "Release Enter, delay, Press Tab, delay, Release Tab, delay, "
                            "Press A, delay, Release A"));
    QVERIFY(!page.evaluate("document.getElementById('macro-recording-help').hidden").toBool());

    // Only a click ends it.
    ACT(p.click("#macro-record"));
    QVERIFY(p.waitForText("#macro-status", "^Recording stopped: 15 steps\\.$"));
    QVERIFY(!recording());
}

// Each row is a delay the input must refuse: below zero, above 65535 ms, not a whole number, and
// nothing at all.
void PageWorkflowsTest::invalidDelayIsNeverWritten_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("negative") << "-5";
    QTest::newRow("beyond 65535 ms") << "70000";
    QTest::newRow("fraction") << "1.5";
    QTest::newRow("emptied") << "";
}

void PageWorkflowsTest::invalidDelayIsNeverWritten() {
    QFETCH(QString, typed);
    startClient();
    Person p = person();
    DevToolsClient& page = m_client->page();
    // One key gives three steps; the tested value goes into the input of the row with data-step 1.
    recordKeys({"a"}, 3);
    ACT(p.fill("#macro-steps li[data-step='1'] input", typed));
    // Tab leaves the field, after which the page has marked it with aria-invalid.
    ACT(p.press(kTab));
    QCOMPARE(page.evaluate("document.querySelector(\"#macro-steps li[data-step='1'] input\")"
                           ".getAttribute('aria-invalid')"),
             QJsonValue("true"));
    ACT(p.click("#macro-write"));
    QVERIFY2(p.waitForText("#macro-device-status", "^Correct the marked delays first"),
             qPrintable(p.text("#macro-device-status")));
    // The refusal puts the focus back into the marked row, so the person lands on the delay to
    // correct.
    QCOMPARE(page.evaluate("document.activeElement.closest('li')?.dataset.step"), QJsonValue("1"));
    // The refused write reached the device: not one of its memory bytes is nonzero.
    QCOMPARE(keyboardMemoryBytes(m_client->dir()), 0);

    // Corrected, the refusal goes and the macro is written with the new value.
    ACT(p.fill("#macro-steps li[data-step='1'] input", "300"));
    // Correcting the value empties the refusal without a new write.
    QVERIFY(p.waitForText("#macro-device-status", "^$"));
    ACT(p.click("#macro-write"));
    QVERIFY2(p.waitForText("#macro-device-status", "^Macro written at 0x8000\\.$"),
             qPrintable(p.text("#macro-device-status")));
    ACT(p.click("#tab-devices"));
    // The written macro is read back through the memory view of the devices tab, at the address
    // the write status named.
    ACT(p.fill("#mem-address", "0x8000"));
    ACT(p.click("#mem-read"));
    QVERIFY(p.waitForText("#mem-status", "from 0x8000"));
    // Compares the hex text of memory cells 0 to 3 and 5 to 7 from 0x8000; cell 4 is not compared.
    QCOMPARE(page.evaluate("[0,1,2,3,5,6,7].map(i => document.querySelector("
                           "`.mem-cell[data-index='${i}']`).value).join(' ')")
                 .toString(),
             QStringLiteral("03 01 1e 00 03 2c 01"));
}

void PageWorkflowsTest::recordingShowsTheStepsAgainstTheSlot() {
    startClient();
    Person p = person();
    DevToolsClient& page = m_client->page();
    // 17 keys: a press and a release each, a delay between any two: 67 steps, 63 fit.
    const QStringList keys{"a", "b", "c", "d", "e", "f", "g", "h", "i",
                           "j", "k", "l", "m", "n", "o", "p", "q"};
    // Waits for only 20 steps and keeps recording, so the count and the too-long warning are
    // checked while the keys still arrive.
    recordKeys(keys, 20, false);
    QVERIFY(recording());
    // 17 presses, 17 releases and 16 delays between them make 67 steps, four more than a slot
    // holds.
    QVERIFY(page.waitFor("document.querySelectorAll('#macro-steps li').length === 67"));
    QVERIFY2(p.waitForText("#macro-count", "^67 of 63 steps: too long for a slot"),
             qPrintable(p.text("#macro-count")));
    // The count is marked as an error through its data-kind, and the fit controls are shown.
    QCOMPARE(page.evaluate("document.getElementById('macro-count').dataset.kind"),
             QJsonValue("error"));
    QVERIFY(!page.evaluate("document.getElementById('macro-fit').hidden").toBool());
    ACT(p.click("#macro-record"));
    QVERIFY(p.waitForText("#macro-status", "^Recording stopped"));

    // Every delay set to one value, then all of them dropped: 34 steps fit.
    ACT(p.fill("#macro-delay-all", "20"));
    ACT(p.click("#macro-set-delays"));
    // One value for every delay keeps the step count at 67; only dropping the delays shortens the
    // macro.
    QVERIFY(p.waitForText("#macro-status", "^Every delay is 20 ms now\\.$"));
    QCOMPARE(page.evaluate("Array.from(document.querySelectorAll('#macro-steps .step-delay'))"
                           ".every(input => input.value === '20')"),
             QJsonValue(true));
    ACT(p.click("#macro-drop-delays"));
    // Dropping all 33 delays leaves 34 press and release steps, which fit in 63: the count loses
    // its warning and the fit controls hide.
    QVERIFY(p.waitForText("#macro-count", "^34 of 63 steps\\.$"));
    QCOMPARE(page.evaluate("document.querySelectorAll('#macro-steps li[data-kind=delay]').length")
                 .toInt(-1),
             0);
    QVERIFY(page.evaluate("document.getElementById('macro-fit').hidden").toBool());
    // The shortened macro is written to the same slot as in the other tests.
    ACT(p.click("#macro-write"));
    QVERIFY2(p.waitForText("#macro-device-status", "^Macro written at 0x8000\\.$"),
             qPrintable(p.text("#macro-device-status")));
}

void PageWorkflowsTest::statusesFollowTheSteps() {
    startClient();
    Person p = person();
    DevToolsClient& page = m_client->page();
    ACT(p.click("#tab-macros"));
    // A write with no steps is refused before anything reaches the device.
    ACT(p.click("#macro-write"));
    QVERIFY(p.waitForText("#macro-device-status", "^Record a macro first\\.$"));

    // Steps recorded: the request to record some is no longer true.
    recordKeys({"a", "b"}, 7);
    // Once steps exist, the refusal is cleared rather than left standing.
    QCOMPARE(p.text("#macro-device-status"), QString());
    QCOMPARE(p.text("#macro-status"), QStringLiteral("Recording stopped: 7 steps."));

    // All removed: the count of the recording goes; an undo brings the steps back.
    ACT(p.click("#macro-clear-steps"));
    QVERIFY(p.waitForText("#macro-status", "^7 steps removed\\.$"));
    QVERIFY(!page.evaluate("document.getElementById('macro-empty').hidden").toBool());
    QCOMPARE(p.text("#macro-count"), QString());
    ACT(p.click("#macro-undo"));
    QVERIFY(p.waitForText("#macro-status", "^7 steps are back\\.$"));
    QCOMPARE(page.evaluate(kSteps).toString(),
             QStringLiteral("Press A, delay, Release A, delay, Press B, delay, Release B"));
    // After one undo the undo button hides again.
    QVERIFY(page.evaluate("document.getElementById('macro-undo').hidden").toBool());
}

// --- devices ----------------------------------------------------------------------------------

void PageWorkflowsTest::propertyReadHasItsOwnStatus() {
    startClient();
    Person p = person();
    QVERIFY(keyboardShown());
    QVERIFY(p.waitForText("#props-status", "^4 properties read\\.$"));
    // The keyboard has no property 9.
    ACT(p.fill("#prop-custom-id", "9"));
    ACT(p.click("#prop-custom button[type=submit]"));
    QVERIFY2(p.waitForText("#prop-custom-status", "^Refused: readDevicesProp failed!$"),
             qPrintable(p.text("#prop-custom-status")));
    QCOMPARE(p.text("#props-status"), QStringLiteral("4 properties read."));

    // A property that is read changes only the custom status too.
    ACT(p.fill("#prop-custom-id", "16"));
    ACT(p.click("#prop-custom button[type=submit]"));
    QVERIFY(p.waitForText("#prop-custom-status", "^Property 16 read\\.$"));
    QCOMPARE(p.text("#props-status"), QStringLiteral("4 properties read."));
}

void PageWorkflowsTest::statusesDoNotMoveTheButtons() {
    startClient();
    Person p = person();
    QVERIFY(keyboardShown());
    QVERIFY(p.waitForText("#props-status", "^4 properties read\\.$"));

    // A row's status: written, and refused in the page.
    const QString rowButtons = p.places("#props-rows button");
    // "12 34" is valid hex and is written; "12 zz" is refused in the page before any write, with a
    // message about hexadecimal.
    ACT(p.fill("#props-rows tr[data-prop-id='2'] input", "12 34"));
    ACT(p.click("#props-rows tr[data-prop-id='2'] button"));
    QVERIFY(p.waitForText("#props-rows tr[data-prop-id='2'] .field-status", "^Written\\.$"));
    QCOMPARE(p.places("#props-rows button"), rowButtons);
    ACT(p.fill("#props-rows tr[data-prop-id='3'] input", "12 zz"));
    ACT(p.click("#props-rows tr[data-prop-id='3'] button"));
    QVERIFY(p.waitForText("#props-rows tr[data-prop-id='3'] .field-status", "hexadecimal"));
    QCOMPARE(p.places("#props-rows button"), rowButtons);

    // The modes' status line above the table.
    const ToolResult focused = focusClientWindow();
    QVERIFY2(focused.exitCode == 0, qPrintable(describe(focused)));
    ACT(p.click("#tab-modes"));
    QVERIFY(m_client->page().waitFor("document.querySelectorAll('#modes-rows tr').length === 4"));
    const QString modeButtons = p.places("#modes-rows button");
    // Choosing a program for Office opens a file dialog; the status says so while the dialog is
    // open, and the buttons still may not move.
    ACT(p.click("#modes-rows tr[data-mode-index='2'] .mode-choose"));
    QVERIFY(p.waitForText("#modes-status", "^Waiting for the file dialog"));
    QCOMPARE(p.places("#modes-rows button"), modeButtons);
    // Finds the dialog by its exact title and closes it with Escape, so no dialog stays open after
    // the test.
    const ToolResult found = xdotool({"search", "--sync", "--onlyvisible", "--name",
                                      "^OpenFileDialog$", "windowfocus", "--sync"});
    QVERIFY2(found.exitCode == 0, qPrintable(describe(found)));
    const ToolResult escaped = xdotool({"key", "Escape"});
    QVERIFY2(escaped.exitCode == 0, qPrintable(describe(escaped)));
}

// Which edit is left before the keyboard is unplugged, and whether a warning is expected; a
// property that was written has no unsaved change left.
void PageWorkflowsTest::unpluggingWithUnsavedEditsSaysSo_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("warned");
    QTest::newRow("memory byte changed") << "memory" << true;
    QTest::newRow("property value changed") << "property" << true;
    QTest::newRow("property changed and written") << "written property" << false;
    QTest::newRow("nothing changed") << "" << false;
}

void PageWorkflowsTest::unpluggingWithUnsavedEditsSaysSo() {
    QFETCH(QString, edit);
    QFETCH(bool, warned);
    startClient();
    Person p = person();
    DevToolsClient& page = m_client->page();
    QVERIFY(keyboardShown());
    // A changed memory byte counts as an unsaved edit only after a read: the write button is
    // enabled once the page holds the change.
    if (edit == QLatin1String("memory")) {
        ACT(p.click("#mem-read"));
        QVERIFY(p.waitForText("#mem-status", "128 bytes from 0x0000"));
        ACT(p.click(".mem-cell[data-index='3']"));
        ACT(p.type("7f"));
        QVERIFY(page.waitFor("!document.getElementById('mem-write').disabled"));
    } else if (edit.endsWith(QLatin1String("property"))) {
        ACT(p.fill("#props-rows tr[data-prop-id='2'] input", "ab cd"));
        if (edit.startsWith(QLatin1String("written"))) {
            ACT(p.click("#props-rows tr[data-prop-id='2'] button"));
            QVERIFY(p.waitForText("#props-rows tr[data-prop-id='2'] .field-status", "Written"));
        }
    }
    // Something to compare with: the mouse's arrival is said nothing about.
    QCOMPARE(m_client->dir().runDcsim({"detach", "HID\\Vid_04d9&Pid_a0f2"}).exitCode, 0);
    QVERIFY(page.waitFor("document.querySelectorAll('#device-list .device-card').length === 1"));
    QVERIFY(page.evaluate("document.getElementById('notice').hidden").toBool());

    QCOMPARE(m_client->dir().runDcsim({"detach", kKeyboard}).exitCode, 0);
    // The keyboard's card must be gone before the notice is checked.
    QVERIFY(page.waitFor("document.querySelectorAll('#device-list .device-card').length === 0"));
    if (warned) {
        QVERIFY2(p.waitForText("#notice",
                               "^Korvanite K1 was unplugged: the changes you had not "
                               "written to it are lost\\.$"),
                 qPrintable(p.text("#notice")));
        QVERIFY(!page.evaluate("document.getElementById('notice').hidden").toBool());
    } else {
        QVERIFY(page.evaluate("document.getElementById('notice').hidden").toBool());
    }
}

// --- confirmations ----------------------------------------------------------------------------

void PageWorkflowsTest::clearingASlotAsksFirst() {
    startClient();
    Person p = person();
    DevToolsClient& page = m_client->page();
    recordKeys({"a"}, 3);
    // A macro is written first, so the clear has something to lose.
    ACT(p.click("#macro-write"));
    QVERIFY(p.waitForText("#macro-device-status", "^Macro written at 0x8000\\.$"));
    const int written = keyboardMemoryBytes(m_client->dir());
    QVERIFY(written > 0);

    ACT(p.click("#macro-erase"));
    // The question opens with the focus on No, so a key pressed by habit keeps the macro.
    QVERIFY(
        page.waitFor("!document.getElementById('erase-confirm').hidden && "
                     "document.activeElement.id === 'erase-no'"));
    QCOMPARE(p.text("#erase-question"),
             QStringLiteral("Clear the slot at 0x8000 on Korvanite K1? The macro in it is lost."));
    ACT(p.click("#erase-no"));
    QVERIFY(page.waitFor("document.getElementById('erase-confirm').hidden"));
    // No leaves the device's memory as it was.
    QCOMPARE(keyboardMemoryBytes(m_client->dir()), written);

    ACT(p.click("#macro-erase"));
    ACT(p.click("#erase-yes"));
    QVERIFY(p.waitForText("#macro-device-status", "^Slot 0x8000 cleared\\.$"));
    // Yes clears the slot: not one memory byte is nonzero.
    QCOMPARE(keyboardMemoryBytes(m_client->dir()), 0);
}

void PageWorkflowsTest::importAsksBeforeReplacingTheBindings() {
    startClient();
    Person p = person();
    DevToolsClient& page = m_client->page();
    // The modes file that an import would replace; its bytes are kept to prove that declining
    // changes nothing.
    const QString modes = m_client->dir().path() + QStringLiteral("/view/xml/configuration.xml");
    const QByteArray before = readFile(modes);
    ACT(p.click("#tab-profiles"));
    ACT(p.click("#profile-import"));
    QVERIFY(
        page.waitFor("!document.getElementById('import-confirm').hidden && "
                     "document.activeElement.id === 'import-no'"));
    // No file dialog until the person says yes.
    QCOMPARE(p.text("#profiles-status"), QString());
    // Escape, given as key name, code and key code 27, closes the question like No and puts the
    // focus back on the import button.
    ACT(p.press(Key{"Escape", "Escape", 27}));
    QVERIFY(
        page.waitFor("document.getElementById('import-confirm').hidden && "
                     "document.activeElement.id === 'profile-import'"));
    QCOMPARE(readFile(modes), before);

    ACT(p.click("#profile-import"));
    ACT(p.click("#import-yes"));
    // Only after Yes does the file dialog open; it is closed with Escape so no import takes place.
    QVERIFY(p.waitForText("#profiles-status", "^Waiting for the file dialog"));
    const ToolResult found = xdotool({"search", "--sync", "--onlyvisible", "--name",
                                      "^OpenFileDialog$", "windowfocus", "--sync"});
    QVERIFY2(found.exitCode == 0, qPrintable(describe(found)));
    const ToolResult escaped = xdotool({"key", "Escape"});
    QVERIFY2(escaped.exitCode == 0, qPrintable(describe(escaped)));
}

// --- events -----------------------------------------------------------------------------------

void PageWorkflowsTest::eventsShowNewestFirstAndAreClearedAndCopied() {
    startClient();
    Person p = person();
    DevToolsClient& page = m_client->page();
    ACT(p.click("#tab-events"));
    // The device library reports a change with a code of its own; the client acts on the first
    // of every five reports, as a device change raises several in a row.
    auto deviceChange = [this](const QString& code) {
        // Sends the code, then four zero reports, so that the next call's code is again the first
        // of a group of five. Once a call fails, the loop stops and the lambda returns false.
        bool sent = m_client->dir().runDcsim({"event", code}).exitCode == 0;
        for (int i = 0; sent && i < 4; ++i) {
            sent = m_client->dir().runDcsim({"event", "0"}).exitCode == 0;
        }
        return sent;
    };
    QVERIFY(deviceChange("1111"));
    QVERIFY(page.waitFor("document.getElementById('events').textContent.includes('1111')"));
    QVERIFY(deviceChange("2222"));
    QVERIFY(page.waitFor("document.getElementById('events').textContent.includes('2222')"));
    // The later event, 2222, is at the top of the list.
    QVERIFY2(p.text("#events li:first-child").contains("2222"),
             qPrintable(p.text("#events li:first-child")));
    // Counts the rows as shown, so any other event in the list is counted as well.
    const int count = page.evaluate("document.querySelectorAll('#events li').length").toInt();

    // The copy is done with the client window holding the focus.
    const ToolResult focused = focusClientWindow();
    QVERIFY2(focused.exitCode == 0, qPrintable(describe(focused)));
    ACT(p.click("#events-copy"));
    QVERIFY2(p.waitForText("#events-status", QStringLiteral("^%1 events copied\\.$").arg(count)),
             qPrintable(p.text("#events-status")));
    // The test's own QGuiApplication reads the system clipboard; it is polled, since the copied
    // text shows there only after the click.
    QTRY_VERIFY_WITH_TIMEOUT(
        QGuiApplication::clipboard()->text().contains(QLatin1String("devicesChanged")),
        kUiTimeoutMs);
    const QString copied = QGuiApplication::clipboard()->text();
    // The copy keeps the list's newest-first order: 2222 comes before 1111.
    QVERIFY2(copied.indexOf("2222") >= 0 && copied.indexOf("2222") < copied.indexOf("1111"),
             qPrintable(copied));
    // One newline for each event, so each copied event ends with its own line break.
    QCOMPARE(copied.count(QLatin1Char('\n')), count);

    ACT(p.click("#events-clear"));
    QVERIFY(page.waitFor("document.querySelectorAll('#events li').length === 0"));
    QVERIFY(!page.evaluate("document.getElementById('events-empty').hidden").toBool());
    // After clearing, one new change gives a single row.
    QVERIFY(deviceChange("3333"));
    QVERIFY(page.waitFor("document.querySelectorAll('#events li').length === 1"));
}

// --- modes ------------------------------------------------------------------------------------

void PageWorkflowsTest::programBoundToTwoModesIsFollowedByOne() {
    auto dir = builtClientAppDir();
    QVERIFY2(dir->isValid(), qPrintable(dir->errorString()));
    // A program of its own, so that no other process on the machine counts as it.
    const QString program = dir->rootPath() + QStringLiteral("/games/korv-game");
    QVERIFY(QDir().mkpath(QFileInfo(program).path()));
    // A copy of /bin/sleep under a path of its own; started with 300 it runs for 300 seconds
    // unless killed.
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), program));
    // The canonical path is written into the modes file and is the one the page prints in its
    // warning.
    const QString path = QFileInfo(program).canonicalFilePath();
    const QString modes = dir->path() + QStringLiteral("/view/xml/configuration.xml");
    // modesFile({path}) binds only Game to the program before the client starts.
    QVERIFY(writeFile(modes, modesFile({path})));
    startClient(std::move(dir));
    Person p = person();
    DevToolsClient& page = m_client->page();
    const QString game = QStringLiteral("#modes-rows tr[data-mode-index='1']");
    const QString office = QStringLiteral("#modes-rows tr[data-mode-index='2']");

    ACT(p.click("#tab-modes"));
    // The program starts once the modes tab is shown; kProcessTimeoutMs leaves room for the
    // process monitor to see it.
    m_program.start(program, {QStringLiteral("300")});
    QVERIFY(m_program.waitForStarted());
    QVERIFY2(p.waitForText(game + " .mode-state", "^Running", kProcessTimeoutMs),
             qPrintable(p.text(game + " .mode-state")));

    // The same program for a second mode: the later mode follows it, the page says so.
    const ToolResult focused = focusClientWindow();
    QVERIFY2(focused.exitCode == 0, qPrintable(describe(focused)));
    ACT(p.click(office + " .mode-choose"));
    QString error;
    // Office is given the same program through the real file dialog.
    QVERIFY2(chooseInFileDialog("OpenFileDialog", path, &error), qPrintable(error));
    QVERIFY2(p.waitForText("#modes-status", "now follows"), qPrintable(p.text("#modes-status")));
    QVERIFY2(p.waitForText(office + " .mode-state", "^Running", kProcessTimeoutMs),
             qPrintable(p.text(office + " .mode-state")));
    // The earlier mode says why it no longer follows the program.
    QCOMPARE(p.text(game + " .mode-state"),
             QStringLiteral("Not followed: Office has the same program"));
    QCOMPARE(p.text("#modes-warnings"),
             QStringLiteral("%1 is bound to Game, Office: only Office follows it. Bind each "
                            "program to one mode.")
                 .arg(path));
    // Only one mode is active while the program runs.
    QCOMPARE(page.evaluate("document.querySelectorAll('#modes-rows tr.is-active').length"),
             QJsonValue(1));

    // Killing the program must end Office's running state; Game does not show it as running
    // either.
    m_program.kill();
    m_program.waitForFinished();
    QVERIFY(p.waitForText(office + " .mode-state", "^Not running$", kProcessTimeoutMs));
    QCOMPARE(page.evaluate("document.querySelectorAll('#modes-rows tr.is-active').length"),
             QJsonValue(0));
    QVERIFY(!p.text(game + " .mode-state").startsWith(QLatin1String("Running")));

    // Bound once again: the warning goes.
    ACT(p.click(game + " .mode-unbind"));
    QVERIFY(p.waitForText("#modes-status", "follows no program now"));
    QVERIFY(page.waitFor("document.getElementById('modes-warnings').hidden"));
}

// --- languages --------------------------------------------------------------------------------

// Another spelling of a language (an alias of the language table) starts the page in it too.
void PageWorkflowsTest::pageStartsInTheConfiguredLanguage_data() {
    QTest::addColumn<QString>("configured");
    QTest::newRow("de-DE") << "de-DE";
    QTest::newRow("alias de") << "de";
}

void PageWorkflowsTest::pageStartsInTheConfiguredLanguage() {
    QFETCH(QString, configured);
    ClientAppDir::Options options;
    // The conf.xml shipped beside the built client; its empty language attribute is where the
    // configured code goes.
    QByteArray conf = readFile(QFileInfo(QStringLiteral(ZELK_EXECUTABLE)).path() +
                               QStringLiteral("/Resources/profiles/conf.xml"));
    // Without an empty language attribute the replace would change nothing and the test would run
    // in the default language.
    QVERIFY(conf.contains("language=\"\""));
    options.confXml = conf.replace("language=\"\"", "language=\"" + configured.toUtf8() + "\"");
    startClient(builtClientAppDir(options));
    Person p = person();
    DevToolsClient& page = m_client->page();
    QVERIFY(keyboardShown());
    // Both spellings start the page in de-DE, and the settings show that language.
    QVERIFY(page.waitFor("document.documentElement.lang === 'de-DE'"));
    QCOMPARE(page.evaluate("document.getElementById('set-language').value").toString(),
             QStringLiteral("de-DE"));
    // The four property rows show their write button in German.
    QCOMPARE(page.evaluate("Array.from(document.querySelectorAll('#props-rows button'))"
                           ".map(b => b.textContent).join(',')")
                 .toString(),
             QStringLiteral("Schreiben,Schreiben,Schreiben,Schreiben"));
    // One text for each device card: keyboard and mouse, in German.
    QCOMPARE(page.evaluate("Array.from(document.querySelectorAll('.device-kind'))"
                           ".map(e => e.textContent).join(',')")
                 .toString(),
             QStringLiteral("Tastatur,Maus"));
    QVERIFY(p.waitForText("#props-status", "^4 Eigenschaften gelesen"));
    ACT(p.click("#tab-modes"));
    QVERIFY(page.waitFor("document.querySelectorAll('#modes-rows tr').length === 4"));
    // The four default mode names are shown in German.
    QCOMPARE(page.evaluate("Array.from(document.querySelectorAll('#modes-rows th'))"
                           ".map(e => e.textContent).join(',')")
                 .toString(),
             QStringLiteral("Spiel,Büro,Medien,Streaming"));
}

// The settings list the languages of the table the client ships (and builds into its tray), as
// the page loads it from its own folder.
void PageWorkflowsTest::languageListIsTheShippedTable() {
    QByteArray source = readFile(QFileInfo(QStringLiteral(ZELK_EXECUTABLE)).path() +
                                 QStringLiteral("/view/i18n/languages.js"));
    // The table is the text after "export default", read as JSON.
    const qsizetype at = source.indexOf("\nexport default");
    QVERIFY2(at >= 0, "languages.js exports no table");
    source = source.mid(at + qstrlen("\nexport default")).trimmed();
    // A trailing semicolon ends the statement in the file but is not JSON, so it is chopped before
    // parsing; any other text there makes fromJson fail, which isArray catches.
    source.chop(source.endsWith(';') ? 1 : 0);
    const QJsonDocument table = QJsonDocument::fromJson(source);
    QVERIFY(table.isArray());
    QStringList expected;
    for (const QJsonValue& language : table.array()) {
        expected.append(language.toObject().value("code").toString() + '=' +
                        language.toObject().value("name").toString());
    }
    // More than one language, so the comparison below covers a real list.
    QVERIFY(expected.size() > 1);

    startClient();
    DevToolsClient& page = m_client->page();
    QVERIFY(page.waitFor("document.querySelectorAll('#set-language option').length > 0"));
    const QString shown = page.evaluate(
                                  "Array.from(document.querySelectorAll('#set-language option'))"
                                  ".map(o => o.value + '=' + o.textContent).join('\\n')")
                              .toString();
    // Comparing lists checks the codes, the names and their order at once.
    QCOMPARE(shown.split('\n'), expected);
}

void PageWorkflowsTest::statusesFollowALanguageSwitch() {
    startClient();
    Person p = person();
    DevToolsClient& page = m_client->page();
    QVERIFY(keyboardShown());
    // Before the switch, statuses are left on three tabs: memory read, a refused property and a
    // stopped empty recording.
    ACT(p.click("#mem-read"));
    QVERIFY(p.waitForText("#mem-status", "^128 bytes from 0x0000\\.$"));
    ACT(p.fill("#props-rows tr[data-prop-id='2'] input", "12 zz"));
    ACT(p.click("#props-rows tr[data-prop-id='2'] button"));
    QVERIFY(p.waitForText("#props-rows tr[data-prop-id='2'] .field-status", "hexadecimal"));
    ACT(p.click("#tab-macros"));
    ACT(p.click("#macro-record"));
    QVERIFY(p.waitForText("#macro-status", "^Recording"));
    ACT(p.click("#macro-record"));
    QVERIFY(p.waitForText("#macro-status", "^Recording stopped: 0 steps\\.$"));

    // German is the fourth language of the list.
    ACT(p.click("#tab-settings"));
    // Clicking the label focuses the select; three ArrowDown presses move its choice three options
    // down, to the fourth if it started at the first.
    ACT(p.click("label[for='set-language']"));
    for (int i = 0; i < 3; ++i) {
        ACT(p.press(kArrowDown));
    }
    QVERIFY(page.waitFor("document.documentElement.lang === 'de-DE'"));
    // The German table is loaded from the page's own i18n folder, so the expected texts are the
    // page's strings.
    const QJsonObject german =
        page.evaluate("import('./i18n/de-DE.js').then(m => m.default)").toObject();
    QVERIFY(!german.isEmpty());
    // Replaces one {name} placeholder: "{count}" becomes "128" for the memory status.
    auto fill = [](QString text, const QString& name, const QString& value) {
        return text.replace("{" + name + "}", value);
    };
    // Statuses already shown are retranslated, with their numbers kept, rather than left in
    // English.
    QCOMPARE(p.text("#mem-status"),
             fill(fill(german.value("memShown").toString(), "count", "128"), "address", "0x0000"));
    QCOMPARE(p.text("#props-rows tr[data-prop-id='2'] .field-status"),
             german.value("hexInvalid").toString());
    QCOMPARE(p.text("#macro-record"), german.value("macroRecord").toString());
    QCOMPARE(p.text("#macro-status"), fill(german.value("macroStopped").toString(), "count", "0"));
}

ZELK_GUI_TEST_MAIN(PageWorkflowsTest)
#include "tst_pageworkflows.moc"
