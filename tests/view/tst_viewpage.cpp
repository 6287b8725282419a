// The shipped page as a person uses it: the real client in a private application directory with
// the device simulator, the page driven over the DevTools protocol with real mouse and keyboard
// input (and xdotool on the test's X server), the results checked on disk and in the simulator.
// Each main view is saved as a screenshot into the build tree.
#include "BuiltClientAppDir.h"
#include "ClientAppDir.h"
#include "ClientConf.h"
#include "ClientTestMacros.h"
#include "FileDialogChoice.h"
#include "PagePerson.h"
#include "RunningClient.h"
#include "SimulatorState.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "ToolRun.h"

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <X11/Xlib.h>

#include "UndefX11Macros.h"

namespace {

// Bounds every wait for the page or the X server in these tests, including the QTRY polls of
// confAttribute and pointerAcceleration, which retry until this runs out.
constexpr int kUiTimeoutMs = 10000;
// The process monitor looks every 3 s; a change shows within two looks.
constexpr int kProcessTimeoutMs = 12000;
// The page gives up on an unanswered query after 5 s.
constexpr int kQueryTimeoutMs = 15000;
// Simulator id of the keyboard that simDevice reads back; the doubled backslash is a C++ escape,
// so the id holds a single one.
const QString kKeyboard = QStringLiteral("HID\\Vid_04d9&Pid_a0f1");

}  // namespace

// QtTest calls init before and cleanup after every test function and every data row, so each of
// these slots works against a client process started just for it.
class ViewPageTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void devicesAreListedAndFollowArrivals();
    void memoryEditIsWrittenToTheDevice();
    void refusedReadShowsTheDevicesAnswer();
    void propertyEditIsWrittenToTheDevice();
    void settingsChangeConfXml_data();
    void settingsChangeConfXml();
    void hotKeyIsCapturedFromTheKeysPressed();
    void pointerSettingsAreApplied();
    void recordedMacroIsEditedAndWrittenToTheDevice();
    void boundProgramShowsItsRunningState();
    void profileIsImportedExportedAndReset();
    void cancelledFileDialogIsShownAsSuch();
    void languageSwitchesEveryText_data();
    void languageSwitchesEveryText();
    void tabsAndFocusWorkFromTheKeyboard();
    void titleBarMaximisesRestoresAndMoves();
    void unansweredQueryShowsTheControlUnavailable();
    void closeButtonQuitsWhenCloseFuncSaysSo();

private:
    // Every test drives the page through a Person made here, so each p.screenshot call saves into
    // SCREENSHOT_DIR, a path fixed when the tests are built.
    Person person() {
        Person p(m_client->page());
        p.setScreenshotDir(QStringLiteral(SCREENSHOT_DIR));
        return p;
    }
    // The keyboard is shown with its properties read.
    bool keyboardShown() {
        // Waiting for the four property rows as well as the visible detail pane means the memory
        // and property tests act only once the keyboard's properties have been read.
        return m_client->page().waitFor(
            "!document.getElementById('device-detail').hidden && "
            "document.querySelectorAll('#props-rows tr').length === 4");
    }
    // Assigning to m_client destroys any earlier RunningClient; the language test stops the old
    // client and reads its conf.xml before calling this again.
    void startClient(const ClientAppDir::Options& options = {});

    // Owned here so that cleanup ends the client even when a QVERIFY has left the test early.
    std::unique_ptr<RunningClient> m_client;
    // Program bound to a mode by the bound-mode test; kept as a member so cleanup stops it when
    // that test fails while it still runs.
    QProcess m_program;
};

void ViewPageTest::init() {
    // Default options; the tests that need another page folder or conf.xml start a second client
    // themselves.
    startClient();
}

void ViewPageTest::startClient(const ClientAppDir::Options& options) {
    m_client = std::make_unique<RunningClient>(builtClientAppDir(options));
    START_CLIENT(*m_client);
}

void ViewPageTest::cleanup() {
    // Ends the bound-mode test's program, if one was started, before the client goes away.
    stopProcess(m_program);
    m_client.reset();
}

// --- devices ----------------------------------------------------------------------------------

void ViewPageTest::devicesAreListedAndFollowArrivals() {
    Person p = person();
    DevToolsClient& page = m_client->page();
    // The simulator offers two devices; both cards must be listed before the first one is read.
    QVERIFY(page.waitFor("document.querySelectorAll('#device-list .device-card').length === 2"));
    const QString first = p.text("#device-list li:first-child .device-card");
    // The first card must carry the model name and the two other strings the simulator reports for
    // it; the card's text is printed when it does not.
    QVERIFY2(
        first.contains("Korvanite K1") && first.contains("1.0.0") && first.contains("K1SIM0000001"),
        qPrintable(first));
    // The screenshot waits until the property table of the shown device is complete.
    QVERIFY(page.waitFor("document.querySelectorAll('#props-rows tr').length === 4"));
    QVERIFY(p.screenshot("devices"));

    // Unplugged and plugged in again: the list follows without a reload.
    const ClientAppDir::DcsimResult detached =
        m_client->dir().runDcsim({"detach", "HID\\Vid_04d9&Pid_a0f2"});
    // runDcsim drives the simulator from outside the client; a non-zero exit code means nothing
    // was detached and the count below would prove nothing.
    QCOMPARE(detached.exitCode, 0);
    // The running page must notice the removal on its own, without a reload.
    QVERIFY(page.waitFor("document.querySelectorAll('#device-list .device-card').length === 1"));
    // reset brings the detached device back, and the list must grow to two cards again.
    QCOMPARE(m_client->dir().runDcsim({"reset"}).exitCode, 0);
    QVERIFY(page.waitFor("document.querySelectorAll('#device-list .device-card').length === 2"));
}

void ViewPageTest::memoryEditIsWrittenToTheDevice() {
    Person p = person();
    QVERIFY(keyboardShown());
    // Read before any write, so that the hash comparison after the write shows the device memory
    // really changed.
    const QJsonObject before = simDevice(m_client->dir(), kKeyboard);
    // The simulated memory starts all zero, so every non-zero byte found later comes from this
    // test.
    QCOMPARE(before.value("memoryNonZeroBytes").toInt(-1), 0);

    ACT(p.fill("#mem-address", "0x0100"));
    // A read fills 128 cells, index 0 holding address 0x0100, index 1 address 0x0101 and so on.
    ACT(p.click("#mem-read"));
    QVERIFY2(p.waitForText("#mem-status", "128 bytes from 0x0100"),
             qPrintable(p.text("#mem-status")));
    ACT(p.click(".mem-cell[data-index='0']"));
    ACT(p.type("5a"));
    // Two digits move on to the next byte, which is then changed as well.
    ACT(p.type("c3"));
    // Write must be enabled once cells have changed; clicking it earlier would test nothing.
    QVERIFY(m_client->page().waitFor("!document.getElementById('mem-write').disabled"));
    QVERIFY(p.screenshot("memory"));
    ACT(p.click("#mem-write"));
    // Two bytes: 0x5a at 0x0100 and 0xc3 at 0x0101.
    QVERIFY(p.waitForText("#mem-status", "2 bytes written at 0x0100"));

    const QJsonObject after = simDevice(m_client->dir(), kKeyboard);
    // Exactly two non-zero bytes, so the write touched nothing else in memory.
    QCOMPARE(after.value("memoryNonZeroBytes").toInt(), 2);
    QVERIFY(after.value("memorySha256") != before.value("memorySha256"));

    // Read back from the device.
    ACT(p.fill("#mem-address", "0x00ff"));
    ACT(p.click("#mem-read"));
    QVERIFY(p.waitForText("#mem-status", "from 0x00ff"));
    // Reading one byte earlier shifts the cells: index 0 is 0x00ff (00), 1 is 0x0100 (5a), 2 is
    // 0x0101 (c3), 3 is 0x0102 (00), so neither neighbour of the written pair changed.
    QCOMPARE(m_client->page()
                 .evaluate("[0,1,2,3].map(i => document.querySelector("
                           "`.mem-cell[data-index='${i}']`).value).join(' ')")
                 .toString(),
             QStringLiteral("00 5a c3 00"));
}

void ViewPageTest::refusedReadShowsTheDevicesAnswer() {
    Person p = person();
    QVERIFY(keyboardShown());
    // 128 bytes from 0xfff0 run past the device's 64 KiB.
    ACT(p.fill("#mem-address", "0xfff0"));
    ACT(p.click("#mem-read"));
    // Anchored at both ends, so the status must be exactly the page's prefix followed by the
    // device's own refusal text.
    QVERIFY2(p.waitForText("#mem-status", "^Refused: readByAddr failed!$"),
             qPrintable(p.text("#mem-status")));
    // A refused read must leave no cells on the page to edit.
    QCOMPARE(m_client->page().evaluate("document.querySelectorAll('.mem-cell').length").toInt(-1),
             0);
    // The failure must be marked through the status element's data-kind attribute as well as
    // through its wording.
    QCOMPARE(m_client->page().evaluate("document.getElementById('mem-status').dataset.kind"),
             QJsonValue("error"));
}

void ViewPageTest::propertyEditIsWrittenToTheDevice() {
    Person p = person();
    QVERIFY(keyboardShown());
    // Spaces between the hex pairs are accepted; the device must then hold the six digits 123456.
    ACT(p.fill("#props-rows tr[data-prop-id='2'] input", "12 34 56"));
    ACT(p.click("#props-rows tr[data-prop-id='2'] button"));
    QVERIFY(p.waitForText("#props-rows tr[data-prop-id='2'] .field-status", "Written"));
    QCOMPARE(
        simDevice(m_client->dir(), kKeyboard).value("properties").toObject().value("2").toString(),
        QStringLiteral("123456"));

    // zz is not hexadecimal, so the page itself must refuse the value.
    ACT(p.fill("#props-rows tr[data-prop-id='3'] input", "12 zz"));
    ACT(p.click("#props-rows tr[data-prop-id='3'] button"));
    QVERIFY(p.waitForText("#props-rows tr[data-prop-id='3'] .field-status", "hexadecimal"));
    // The device still holds ff000080 afterwards, showing that nothing was sent for the refused
    // value.
    QCOMPARE(
        simDevice(m_client->dir(), kKeyboard).value("properties").toObject().value("3").toString(),
        QStringLiteral("ff000080"));
}

// --- settings ---------------------------------------------------------------------------------

void ViewPageTest::settingsChangeConfXml_data() {
    // Each row names the control to click, the conf.xml attribute it changes, that attribute's
    // value before and after the click, and the element reporting the save.
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("status");

    // autoStart goes from false to true.
    QTest::newRow("start with the desktop") << "#set-autostart"
                                            << "autoStart"
                                            << "false"
                                            << "true"
                                            << "#set-autostart-status";
    // closeFunc goes from closeapp to hide.
    QTest::newRow("close keeps running in the tray") << "#set-close-hide"
                                                     << "closeFunc"
                                                     << "closeapp"
                                                     << "hide"
                                                     << "#set-close-status";
}

void ViewPageTest::settingsChangeConfXml() {
    QFETCH(QString, control);
    QFETCH(QString, attribute);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, status);

    Person p = person();
    ACT(p.click("#tab-settings"));
    // Checked before the click so that a client already started with the new value cannot pass by
    // accident.
    QCOMPARE(confAttribute(m_client->dir(), attribute), before);
    ACT(p.click(control));
    // Only the exact text "Saved." counts; the actual text is printed on failure.
    QVERIFY2(p.waitForText(status, "^Saved\\.$"), qPrintable(p.text(status)));
    // confAttribute reads conf.xml from disk, so this shows the client stored the change, not only
    // that the page shows it.
    QCOMPARE(confAttribute(m_client->dir(), attribute), after);
    QVERIFY(p.screenshot("settings"));
}

void ViewPageTest::hotKeyIsCapturedFromTheKeysPressed() {
    Person p = person();
    ACT(p.click("#tab-settings"));
    // The hot key field must hold the focus, or the key press below would land somewhere else.
    ACT(p.click("#set-showConf"));
    QCOMPARE(m_client->page().evaluate("document.activeElement.id"), QJsonValue("set-showConf"));
    // The stored hot key must read Ctrl+Alt+K, so this press of K carries both modifiers in its
    // last field.
    ACT(p.press(Key{"k", "KeyK", 75, 3}));
    QVERIFY2(p.waitForText("#set-showConf-status", "^Registered$"),
             qPrintable(p.text("#set-showConf-status")));
    QCOMPARE(confAttribute(m_client->dir(), "showConf"), QStringLiteral("Ctrl+Alt+K"));

    // Backspace takes the hot key away again.
    ACT(p.press(Key{"Backspace", "Backspace", 8}));
    // Polled because conf.xml is written after the press returns; an empty attribute means no hot
    // key is set.
    QTRY_COMPARE_WITH_TIMEOUT(confAttribute(m_client->dir(), "showConf"), QString(), kUiTimeoutMs);
}

namespace {

// The X server's pointer acceleration, as another program on the display sees it.
double pointerAcceleration() {
    // A connection of its own to the display named by DISPLAY, so the value read is what the X
    // server holds, whatever the client believes.
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        // -1 never equals an expected ratio, so a QTRY comparison keeps polling and then fails.
        return -1;
    }
    int numerator = 0;
    int denominator = 0;
    int threshold = 0;
    // X reports acceleration as a fraction plus a threshold; only the fraction is returned.
    XGetPointerControl(display, &numerator, &denominator, &threshold);
    XCloseDisplay(display);
    // A zero denominator would divide by zero, so it is reported as -1 as well; 12 over 5 gives
    // 2.4.
    return denominator == 0 ? -1 : double(numerator) / denominator;
}

}  // namespace

void ViewPageTest::pointerSettingsAreApplied() {
    Person p = person();
    ACT(p.click("#tab-settings"));
    // The slider starts at the X server's default speed of 10; two steps to the right make 12.
    ACT(p.click("label[for='set-mouse-speed']"));
    ACT(p.press(kArrowRight));
    ACT(p.press(kArrowRight));
    QVERIFY2(p.waitForText("#set-mouse-speed-status", "^Applied\\.$"),
             qPrintable(p.text("#set-mouse-speed-status")));
    QCOMPARE(p.text("#set-mouse-speed-value"), QStringLiteral("12"));
    // Speed 12 must reach the X server as an acceleration of 12 / 5 = 2.4, polled until
    // kUiTimeoutMs.
    QTRY_COMPARE_WITH_TIMEOUT(pointerAcceleration(), 12.0 / 5, kUiTimeoutMs);

    ACT(p.fill("#set-wheel-lines", "5"));
    // Tab leaves the field, and leaving it is what applies the value.
    ACT(p.press(kTab));
    QVERIFY(p.waitForText("#set-wheel-lines-status", "^Applied\\.$"));

    ACT(p.click("label[for='set-double-click']"));
    ACT(p.press(kArrowRight));
    QVERIFY(p.waitForText("#set-double-click-status", "^Applied\\.$"));
    // One step to the right must show 550 ms.
    QCOMPARE(p.text("#set-double-click-value"), QStringLiteral("550 ms"));

    // Out of range: refused in the page, nothing sent.
    ACT(p.fill("#set-wheel-lines", "0"));
    ACT(p.press(kTab));
    QVERIFY(p.waitForText("#set-wheel-lines-status", "^Choose a value from 1 to 100\\.$"));

    // The values are shown again at the next start.
    m_client->page().evaluate("location.reload()");
    // 'Client is up' shows the reloaded page is connected again; the wheel field must read 5, not
    // the refused 0.
    QVERIFY(m_client->page().waitFor(
        "document.getElementById('status').textContent === 'Client is up' && "
        "document.getElementById('set-mouse-speed').value === '12' && "
        "document.getElementById('set-wheel-lines').value === '5'"));
    ACT(p.click("#tab-settings"));
    ACT(p.click("label[for='set-mouse-speed']"));
    // Two steps left bring the speed back to 10, leaving the display at 10 / 5 = 2.0 for the tests
    // that follow on the same X server.
    for (int i = 0; i < 2; ++i) {
        ACT(p.press(Key{"ArrowLeft", "ArrowLeft", 37}));
    }
    QTRY_COMPARE_WITH_TIMEOUT(pointerAcceleration(), 10.0 / 5, kUiTimeoutMs);
}

// --- macros -----------------------------------------------------------------------------------

void ViewPageTest::recordedMacroIsEditedAndWrittenToTheDevice() {
    Person p = person();
    DevToolsClient& page = m_client->page();
    ACT(p.click("#tab-macros"));
    ACT(p.click("#macro-record"));
    QVERIFY(p.waitForText("#macro-status", "Recording"));
    // xdotool sends the keys through the test's X server, so the client records real key events
    // rather than anything done in the page.
    const ToolResult typed = xdotool({"key", "a", "b"});
    QVERIFY2(typed.exitCode == 0, qPrintable(describe(typed)));
    // Two keys give presses, releases and delays between them, at least seven steps, before
    // recording is stopped.
    QVERIFY(page.waitFor("document.querySelectorAll('#macro-steps li').length >= 7"));
    // The same button stops recording.
    ACT(p.click("#macro-record"));
    QVERIFY(p.waitForText("#macro-status", "Recording stopped"));
    // Delay steps are reduced to 'delay' because their times differ from run to run; the remove
    // mark ✕ is stripped from the other steps.
    QCOMPARE(page.evaluate("Array.from(document.querySelectorAll('#macro-steps li'))"
                           ".map(li => li.dataset.kind === 'delay' ? 'delay' : "
                           "li.textContent.replace('✕', '').trim()).join(', ')")
                 .toString(),
             QStringLiteral("↓ Press A, delay, ↑ Release A, delay, ↓ Press B, delay, "
                            "↑ Release B"));
    QVERIFY(p.screenshot("macros"));

    // The delay between the keys edited, then the release of B removed.
    ACT(p.fill("#macro-steps li[data-step='3'] input", "250"));
    ACT(p.press(kTab));
    // Step 6 is the release of B; removing it leaves six steps.
    ACT(p.click("#macro-steps li[data-step='6'] .step-remove"));
    QCOMPARE(page.evaluate("document.querySelectorAll('#macro-steps li').length").toInt(), 6);

    ACT(p.click("#macro-write"));
    QVERIFY2(p.waitForText("#macro-device-status", "^Macro written at 0x8000\\.$"),
             qPrintable(p.text("#macro-device-status")));
    // A count and six steps of four bytes: press A, delay, release A, 250 ms, press B, delay.
    const QJsonObject written = simDevice(m_client->dir(), kKeyboard);
    // A loose lower bound, since zero bytes inside the steps are not counted.
    QVERIFY2(written.value("memoryNonZeroBytes").toInt() >= 11,
             qPrintable(QJsonDocument(written).toJson()));
    ACT(p.click("#tab-devices"));
    ACT(p.fill("#mem-address", "0x8000"));
    ACT(p.click("#mem-read"));
    QVERIFY(p.waitForText("#mem-status", "from 0x8000"));
    // Index 0 is the step count 06; steps of four bytes start at index 1, so 13 to 16 is step
    // four, the edited delay whose 0xfa is 250, and 17 and 18 begin step five, the press of B,
    // with the same 01 as the press of A at index 1.
    QCOMPARE(page.evaluate("[0,1,2,3,13,14,15,16,17,18].map(i => document.querySelector("
                           "`.mem-cell[data-index='${i}']`).value).join(' ')")
                 .toString(),
             QStringLiteral("06 01 1e 00 03 fa 00 00 01 30"));

    // The slot is taken now: the device keeps the first macro until the slot is cleared.
    ACT(p.click("#tab-macros"));
    // Writing into the same slot again must be refused while it still holds the first macro.
    ACT(p.click("#macro-write"));
    QVERIFY(p.waitForText("#macro-device-status", "already holds a macro"));
    ACT(p.click("#macro-erase"));
    // Erasing asks first; #erase-yes confirms it.
    ACT(p.click("#erase-yes"));
    QVERIFY(p.waitForText("#macro-device-status", "cleared"));
    ACT(p.click("#macro-check"));
    QVERIFY(p.waitForText("#macro-device-status", "^The slot is empty\\.$"));
    // After erasing, the simulated memory is all zero again, as it was before the macro was
    // written.
    QCOMPARE(simDevice(m_client->dir(), kKeyboard).value("memoryNonZeroBytes").toInt(-1), 0);
}

// --- modes ------------------------------------------------------------------------------------

void ViewPageTest::boundProgramShowsItsRunningState() {
    Person p = person();
    DevToolsClient& page = m_client->page();
    // A program of its own, so that no other process on the machine counts as it.
    const QString program = m_client->dir().rootPath() + QStringLiteral("/games/korv-game");
    QVERIFY(QDir().mkpath(QFileInfo(program).path()));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), program));
    // The canonical path is what is typed into the dialog and then expected on the page and in
    // configuration.xml.
    const QString path = QFileInfo(program).canonicalFilePath();

    ACT(p.click("#tab-modes"));
    QVERIFY(page.waitFor("document.querySelectorAll('#modes-rows tr').length === 4"));
    ACT(p.click("#modes-rows tr[data-mode-index='2'] .mode-choose"));
    // --sync waits until the dialog window exists and then until it has the focus, so the typing
    // below goes into it.
    const ToolResult found = xdotool({"search", "--sync", "--onlyvisible", "--name",
                                      "^OpenFileDialog$", "windowfocus", "--sync"});
    QVERIFY2(found.exitCode == 0, qPrintable(describe(found)));
    // 20 ms between characters.
    const ToolResult typed = xdotool({"type", "--delay", "20", path});
    QVERIFY2(typed.exitCode == 0, qPrintable(describe(typed)));
    const ToolResult entered = xdotool({"key", "Return"});
    QVERIFY2(entered.exitCode == 0, qPrintable(describe(entered)));

    QVERIFY2(p.waitForText("#modes-status", "now follows"), qPrintable(p.text("#modes-status")));
    QCOMPARE(p.text("#modes-rows tr[data-mode-index='2'] .mode-program"), path);
    const QString bindings = QString::fromUtf8(
        readFile(m_client->dir().path() + QStringLiteral("/view/xml/configuration.xml")));
    QVERIFY2(bindings.contains(QStringLiteral("bindingProcess=\"%1\"").arg(path)),
             qPrintable(bindings));

    // sleep with 300 runs far longer than the wait below; it is killed by the test or by cleanup.
    m_program.start(program, {QStringLiteral("300")});
    QVERIFY(m_program.waitForStarted());
    // Allowed kProcessTimeoutMs, since the client's process monitor only looks periodically.
    QVERIFY2(p.waitForText("#modes-rows tr[data-mode-index='2'] .mode-state", "^Running",
                           kProcessTimeoutMs),
             qPrintable(p.text("#modes-rows tr[data-mode-index='2'] .mode-state")));
    QCOMPARE(page.evaluate("document.querySelector(\"#modes-rows tr[data-mode-index='2']\")"
                           ".classList.contains('is-active')"),
             QJsonValue(true));
    QVERIFY(p.screenshot("modes"));

    // waitForFinished makes sure the process is gone before the page is asked to show Not running.
    m_program.kill();
    m_program.waitForFinished();
    QVERIFY(p.waitForText("#modes-rows tr[data-mode-index='2'] .mode-state", "^Not running$",
                          kProcessTimeoutMs));
}

// --- profiles ---------------------------------------------------------------------------------

namespace {

// A profile exchange file holding the mode settings given as XML.
bool writeProfileFile(const QString& path, const QByteArray& xml) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QDataStream stream(&file);
    // The stream version is fixed so the layout written here matches the one profileFileXml reads,
    // whatever Qt version runs the test.
    stream.setVersion(QDataStream::Qt_5_1);
    // The fixed 32-bit marker first, then the base64 text of the XML as a length-prefixed
    // QByteArray.
    stream << quint32(0x0A0B0C0D) << xml.toBase64();
    return stream.status() == QDataStream::Ok;
}

QByteArray profileFileXml(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Marker texts that contain no "<modeSetting", so the caller's check fails and prints
        // them.
        return "<unreadable>";
    }
    QDataStream stream(&file);
    stream.setVersion(QDataStream::Qt_5_1);
    quint32 magic = 0;
    QByteArray base64;
    stream >> magic >> base64;
    // A wrong marker yields its own text instead of decoding whatever bytes followed it.
    return magic == 0x0A0B0C0D ? QByteArray::fromBase64(base64) : QByteArray("<bad magic>");
}

}  // namespace

void ViewPageTest::profileIsImportedExportedAndReset() {
    Person p = person();
    DevToolsClient& page = m_client->page();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString modesFile =
        m_client->dir().path() + QStringLiteral("/view/xml/configuration.xml");
    const QString imported = folder.filePath(QStringLiteral("racing.pfd"));
    // One mode only, named Racing, so after import the modes table must have exactly one row and
    // no default Game mode.
    QVERIFY(writeProfileFile(imported,
                             "<?xml version=\"1.0\"?>\n<modeSetting current=\"1\">"
                             "<modes><mode index=\"1\" name=\"Racing\" "
                             "bindingProcess=\"\" /></modes></modeSetting>\n"));
    QString error;

    ACT(p.click("#tab-profiles"));
    ACT(p.click("#profile-import"));
    // Import asks for confirmation before the file dialog opens.
    ACT(p.click("#import-yes"));
    // chooseInFileDialog puts its reason for failing into error, which is then printed.
    QVERIFY2(chooseInFileDialog("OpenFileDialog", imported, &error), qPrintable(error));
    QVERIFY2(p.waitForText("#profiles-status", "^Imported from"),
             qPrintable(p.text("#profiles-status")));
    QVERIFY(readFile(modesFile).contains("name=\"Racing\""));
    // Import replaces the mode file rather than merging: the default mode Game must be gone.
    QVERIFY(!readFile(modesFile).contains("name=\"Game\""));
    ACT(p.click("#tab-modes"));
    QVERIFY(
        page.waitFor("document.querySelector('#modes-rows').textContent.includes('Racing') && "
                     "document.querySelectorAll('#modes-rows tr').length === 1"));

    // An empty folder: nothing for the dialog's completer to offer while the name is typed.
    const QString exported = folder.filePath(QStringLiteral("out/export.pfd"));
    QVERIFY(QDir().mkpath(QFileInfo(exported).path()));
    ACT(p.click("#tab-profiles"));
    ACT(p.click("#profile-export"));
    QVERIFY2(chooseInFileDialog("SaveFileDialog", exported, &error), qPrintable(error));
    QVERIFY2(p.waitForText("#profiles-status", "^Exported to"),
             qPrintable(p.text("#profiles-status")));
    // Decoded with the same marker and base64 layout as writeProfileFile, so the export must use
    // that format.
    const QByteArray xml = profileFileXml(exported);
    QVERIFY2(xml.contains("<modeSetting") && xml.contains("name=\"Racing\""), xml.constData());

    // Reset asks first; the answer is given in the page.
    ACT(p.click("#profile-reset"));
    // The confirmation opens with the focus on No, so a stray Enter would not reset the modes.
    QVERIFY(
        page.waitFor("!document.getElementById('reset-confirm').hidden && "
                     "document.activeElement.id === 'reset-no'"));
    QVERIFY(p.screenshot("profiles"));
    ACT(p.click("#reset-yes"));
    QVERIFY2(p.waitForText("#profiles-status", "back to their defaults"),
             qPrintable(p.text("#profiles-status")));
    // Reset brings back the default mode file, with Game and four rows.
    QVERIFY(readFile(modesFile).contains("name=\"Game\""));
    QVERIFY(page.waitFor("document.querySelectorAll('#modes-rows tr').length === 4"));
}

void ViewPageTest::cancelledFileDialogIsShownAsSuch() {
    Person p = person();
    // The page learns that the dialog has gone when its window has the focus again.
    const ToolResult focused = xdotool({"search", "--sync", "--onlyvisible", "--name",
                                        "^Korvanite Gaming Keyboard", "windowfocus", "--sync"});
    QVERIFY2(focused.exitCode == 0, qPrintable(describe(focused)));
    // The page must see the focus first, or its later loss could not be told from never having had
    // it.
    QVERIFY(m_client->page().waitFor("document.hasFocus()"));
    ACT(p.click("#tab-profiles"));
    ACT(p.click("#profile-import"));
    ACT(p.click("#import-yes"));
    const ToolResult found = xdotool({"search", "--sync", "--onlyvisible", "--name",
                                      "^OpenFileDialog$", "windowfocus", "--sync"});
    QVERIFY2(found.exitCode == 0, qPrintable(describe(found)));
    QVERIFY(p.waitForText("#profiles-status", "Waiting for the file dialog"));
    // The open dialog has taken the focus away from the page.
    QVERIFY(m_client->page().waitFor("!document.hasFocus()"));
    // Escape cancels the dialog without choosing a file.
    const ToolResult escaped = xdotool({"key", "Escape"});
    QVERIFY2(escaped.exitCode == 0, qPrintable(describe(escaped)));
    // Without a window manager nobody hands the focus back: the person clicks into the window.
    QTRY_VERIFY_WITH_TIMEOUT(
        xdotool({"search", "--onlyvisible", "--name", "^OpenFileDialog$"}).exitCode != 0,
        kUiTimeoutMs);
    const ToolResult back = xdotool({"search", "--sync", "--onlyvisible", "--name",
                                     "^Korvanite Gaming Keyboard", "windowfocus", "--sync"});
    QVERIFY2(back.exitCode == 0, qPrintable(describe(back)));
    QVERIFY2(p.waitForText("#profiles-status", "^No file was chosen\\.$"),
             qPrintable(p.text("#profiles-status")));
}

// --- languages --------------------------------------------------------------------------------

void ViewPageTest::languageSwitchesEveryText_data() {
    // position is how many ArrowDown presses from the first entry reach the language; code is both
    // the expected lang of the page and the stored conf.xml value.
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("devicesTab");
    QTest::addColumn<QString>("settingsTitle");

    QTest::newRow("simplified Chinese") << 1 << "zh"
                                        << "设备"
                                        << "设置";
    QTest::newRow("traditional Chinese") << 2 << "zh-TW"
                                         << "裝置"
                                         << "設定";
    QTest::newRow("German") << 3 << "de-DE"
                            << "Geräte"
                            << "Einstellungen";
    QTest::newRow("Japanese") << 4 << "ja"
                              << "デバイス"
                              << "設定";
    QTest::newRow("Russian") << 5 << "ru"
                             << "Устройства"
                             << "Настройки";
    QTest::newRow("Korean") << 6 << "ko"
                            << "장치"
                            << "설정";
}

void ViewPageTest::languageSwitchesEveryText() {
    QFETCH(int, position);
    QFETCH(QString, code);
    QFETCH(QString, devicesTab);
    QFETCH(QString, settingsTitle);

    Person p = person();
    ACT(p.click("#tab-settings"));
    // The label gives the list the focus without opening it; the arrow keys choose.
    ACT(p.click("label[for='set-language']"));
    QCOMPARE(m_client->page().evaluate("document.activeElement.id"), QJsonValue("set-language"));
    for (int i = 0; i < position; ++i) {
        ACT(p.press(kArrowDown));
    }
    // The page's lang must switch to the chosen code; on failure the lang it has is printed.
    QVERIFY2(m_client->page().waitFor(
                 QStringLiteral("document.documentElement.lang === %1").arg(jsString(code))),
             qPrintable(m_client->page().evaluate("document.documentElement.lang").toString()));
    QCOMPARE(p.text("#tab-devices"), devicesTab);
    QCOMPARE(p.text("#view-settings h2"), settingsTitle);
    // The choice must be stored in conf.xml, not only shown.
    QCOMPARE(confAttribute(m_client->dir(), "language"), code);
    // Only the German row saves a screenshot.
    if (code == QLatin1String("de-DE")) {
        QVERIFY(p.screenshot("settings-de"));
    }

    // The choice holds at the next start.
    m_client->stop();
    // Read after the client stopped, so the file holds everything it saved.
    const QString conf = QString::fromUtf8(
        readFile(m_client->dir().path() + QStringLiteral("/Resources/profiles/conf.xml")));
    ClientAppDir::Options options;
    // The saved conf.xml is passed to the next client, so its first page must already show the
    // chosen language.
    options.confXml = conf.toUtf8();
    startClient(options);
    QVERIFY(m_client->page().waitFor(
        QStringLiteral("document.getElementById('tab-devices').textContent === %1")
            .arg(jsString(devicesTab))));
}

// --- keyboard and window ----------------------------------------------------------------------

void ViewPageTest::tabsAndFocusWorkFromTheKeyboard() {
    Person p = person();
    DevToolsClient& page = m_client->page();
    ACT(p.click("#tab-devices"));
    // ArrowDown on the Devices tab moves the focus to the Modes tab and shows its section.
    ACT(p.press(kArrowDown));
    QCOMPARE(page.evaluate("document.activeElement.id"), QJsonValue("tab-modes"));
    QCOMPARE(page.evaluate("document.getElementById('view-modes').hidden"), QJsonValue(false));
    QCOMPARE(page.evaluate("document.getElementById('view-devices').hidden"), QJsonValue(true));

    // One Tab stop for the whole tab list, then into the shown section.
    ACT(p.press(kTab));
    // Either a control inside the Modes section or the content element itself counts as inside the
    // shown section.
    const QJsonValue inSection = page.evaluate(
        "document.getElementById('view-modes').contains(document.activeElement) || "
        "document.activeElement.id === 'content'");
    QCOMPARE(inSection, QJsonValue(true));

    // Every control reached by Tab shows a focus ring, and every one has a name.
    ACT(p.click("#tab-settings"));
    QStringList problems;
    QStringList visited;
    // At most 40 presses, so a focus order that never returns to BODY still ends the loop.
    for (int i = 0; i < 40; ++i) {
        ACT(p.press(kTab));
        // For the focused element: its id or tag name, its computed outline, and a name taken from
        // aria-label, its first label, its text or its title, in that order.
        const QJsonObject focused = page.evaluate(R"JS((() => {
    const e = document.activeElement;
    const style = getComputedStyle(e);
    const label = e.getAttribute('aria-label') || (e.labels && e.labels[0]?.textContent) ||
                  e.textContent || e.title || '';
    return {id: e.id || e.tagName, outline: style.outlineStyle, width: style.outlineWidth,
            label: label.trim()};
})())JS")
                                        .toObject();
        const QString id = focused.value("id").toString();
        // BODY means the focus has gone past the last control.
        if (id == QLatin1String("BODY")) {
            break;
        }
        visited.append(id);
        // outline-style none means no visible focus ring.
        if (focused.value("outline").toString() == QLatin1String("none")) {
            problems.append(id + ": no focus ring");
        }
        if (focused.value("label").toString().isEmpty()) {
            problems.append(id + ": no name");
        }
    }
    // These three controls must have been reached, showing the walk went through the Settings
    // section.
    QVERIFY2(visited.contains("set-autostart") && visited.contains("set-showConf") &&
                 visited.contains("check-update"),
             qPrintable(visited.join(' ')));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));

    // No text below 12 px anywhere on the page.
    const QJsonValue small = page.evaluate(R"JS(Array.from(document.querySelectorAll('body *'))
    .filter(e => e.childNodes.length && Array.from(e.childNodes).some(
        n => n.nodeType === 3 && n.textContent.trim()))
    .filter(e => parseFloat(getComputedStyle(e).fontSize) < 12)
    .map(e => e.id || e.className || e.tagName))JS");
    QCOMPARE(small.toArray(), QJsonArray());
}

void ViewPageTest::titleBarMaximisesRestoresAndMoves() {
    Person p = person();
    DevToolsClient& page = m_client->page();
    // Width before maximising, to compare with after the restore.
    const int width = page.evaluate("window.outerWidth").toInt();
    QVERIFY(width > 0);
    ACT(p.click("#btn-maximise"));
    // Maximised means the outer width equals the screen's available width.
    QVERIFY(page.waitFor("window.outerWidth === screen.availWidth"));
    QCOMPARE(page.evaluate("document.getElementById('btn-maximise').getAttribute('aria-label')"),
             QJsonValue("Restore"));
    ACT(p.click("#btn-maximise"));
    // Restoring must give back exactly the width measured before.
    QVERIFY(page.waitFor(QStringLiteral("window.outerWidth === %1").arg(width)));

    const int left = page.evaluate("window.screenX").toInt();
    // Dragging the title 60 px to the left must move the window left; only the direction is
    // checked.
    ACT(p.drag(".titlebar-title", -60, 0));
    QVERIFY2(page.waitFor(QStringLiteral("window.screenX < %1").arg(left)),
             qPrintable(QString::number(page.evaluate("window.screenX").toInt())));
}

void ViewPageTest::unansweredQueryShowsTheControlUnavailable() {
    // A page folder without its mode file: the client never answers the query for the modes.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A copy of the client's page folder without configuration.xml.
    const QString page = folder.filePath(QStringLiteral("page-without-modes"));
    QVERIFY(QDir().mkpath(page));
    const QString source = m_client->dir().path() + QStringLiteral("/view");
    QDirIterator files(source, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString relative = QDir(source).relativeFilePath(file);
        // Only this one file is left out; all other files keep their relative paths.
        if (relative == QLatin1String("xml/configuration.xml")) {
            continue;
        }
        // Each file's folder is created first, since QFile::copy does not create folders.
        QVERIFY(QDir().mkpath(QFileInfo(page + QLatin1Char('/') + relative).path()));
        QVERIFY(QFile::copy(file, page + QLatin1Char('/') + relative));
    }
    // The first client is ended before the second one starts with the reduced page folder.
    m_client.reset();
    ClientAppDir::Options options;
    options.pageDirectory = page;
    startClient(options);

    Person p = person();
    ACT(p.click("#tab-modes"));
    // kQueryTimeoutMs lies beyond the page's own 5 s limit, so the page gives up before the test
    // does.
    QVERIFY2(p.waitForText("#modes-status", "^Unavailable: the client did not answer\\.$",
                           kQueryTimeoutMs),
             qPrintable(p.text("#modes-status")));
    // No mode rows may be shown for an unanswered query.
    QCOMPARE(m_client->page().evaluate("document.querySelectorAll('#modes-rows tr').length"),
             QJsonValue(0));
    // The rest of the page still works.
    QVERIFY(m_client->page().waitFor(
        "document.querySelectorAll('#device-list .device-card').length === 2"));
}

void ViewPageTest::closeButtonQuitsWhenCloseFuncSaysSo() {
    Person p = person();
    // closeapp is what makes the close button end the program instead of hiding it.
    QCOMPARE(confAttribute(m_client->dir(), "closeFunc"), QStringLiteral("closeapp"));
    // The program may end before the click is acknowledged.
    p.click("#btn-close");
    // The client must end by itself within kUiTimeoutMs and with exit code 0.
    QCOMPARE(m_client->waitForExit(kUiTimeoutMs), 0);
}

ZELK_GUI_TEST_MAIN(ViewPageTest)
#include "tst_viewpage.moc"
