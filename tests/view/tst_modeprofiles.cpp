// Modes that switch the devices' on-device profile while their bound program runs, and modes the
// person adds, renames and removes, through the real client, the shipped page and the device
// simulator. The bound programs are copies of sleep of the test's own, so that no other process
// on the machine counts as them.
#include "BuiltClientAppDir.h"
#include "ClientAppDir.h"
#include "ClientTestMacros.h"
#include "ModesFile.h"
#include "PagePerson.h"
#include "RunningClient.h"
#include "SimulatorState.h"
#include "TestFiles.h"
#include "ToolRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// The process monitor looks every 3 s; a change shows within two looks.
constexpr int kProcessTimeoutMs = 12000;
// Hardware IDs of the two simulated devices: used to read each device back from the simulator
// state, as the HardwareID of the test's own property writes, and in the noted page writes.
const QString kKeyboard = QStringLiteral("HID\\Vid_04d9&Pid_a0f1");
const QString kMouse = QStringLiteral("HID\\Vid_04d9&Pid_a0f2");

// A program of the test's own below the client's root, its canonical path.
QString ownProgram(const ClientAppDir& dir, const QString& name) {
    // The copy goes under the client's own root, in games/, which mkpath creates if it is not
    // there yet.
    const QString program = dir.rootPath() + QStringLiteral("/games/") + name;
    if (!QDir().mkpath(QFileInfo(program).path()) ||
        !QFile::copy(QStringLiteral("/bin/sleep"), program)) {
        // QFile::copy does not overwrite, so a second call with the same name in one directory
        // also lands here; callers check for the empty string.
        return QString();
    }
    // canonicalFilePath is empty unless the file exists, so a non-empty result also shows that the
    // copy is in place; the mode file gets this absolute, resolved path.
    return QFileInfo(program).canonicalFilePath();
}

}  // namespace

// Each test writes its mode file into a fresh built client directory before startClient, because
// the file is copied in before the client runs; cleanup then stops both sleep copies and drops the
// client.
class ModeProfilesTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function and after every data row, so each row starts with no client
    // and no bound program running.
    void cleanup();

    void lastStartedProgramChoosesTheProfile_data();
    void lastStartedProgramChoosesTheProfile();
    void deviceSwitchedByNotificationWhereItsDescriptionSaysSo();
    void deviceProfileIsStoredEvenInAnOlderFile();
    void modesAreAddedRenamedAndRemoved();
    void badModeNamesAreRefused_data();
    void badModeNamesAreRefused();

private:
    // Only valid after startClient, since it wraps the page of m_client.
    Person person() { return Person(m_client->page()); }
    void startClient(std::unique_ptr<ClientAppDir> dir);
    // The file each test writes before the start; reading it after an action shows what the client
    // stored.
    QString modesPath() const {
        return m_client->dir().path() + QStringLiteral("/view/xml/configuration.xml");
    }
    // The active profile property of the device as the simulator holds it ("02").
    QString activeProfile(const QString& hardwareId) {
        // Read fresh from the simulator state on each call; an absent device or property comes
        // back as an empty string, which matches no expected value.
        return simDevice(m_client->dir(), hardwareId)
            .value("properties")
            .toObject()
            .value("1")
            .toString();
    }
    bool waitForProfiles(const QString& keyboard, const QString& mouse);
    bool setActiveProfile(const QString& hardwareId, int profile);
    // From now on the page's writes of property 1 are noted: "HardwareID data" each.
    bool noteProfileWrites();
    QStringList notedProfileWrites();
    // Waits until the table has exactly count rows, so it also proves that a refused add or a
    // cancelled removal left the row count as it was.
    bool modesShown(int count) {
        return m_client->page().waitFor(
            QStringLiteral("document.querySelectorAll('#modes-rows tr').length === %1").arg(count));
    }

    // Reset in cleanup; deviceProfileIsStoredEvenInAnOlderFile also resets it in the middle of the
    // test to restart the client.
    std::unique_ptr<RunningClient> m_client;
    // Members rather than locals, so cleanup still stops the sleep copies when a QVERIFY leaves a
    // test early.
    QProcess m_first;
    QProcess m_second;
};

void ModeProfilesTest::startClient(std::unique_ptr<ClientAppDir> dir) {
    m_client = std::make_unique<RunningClient>(std::move(dir));
    START_CLIENT(*m_client);
}

void ModeProfilesTest::cleanup() {
    stopProcess(m_first);
    stopProcess(m_second);
    m_client.reset();
}

// Polls every 200 ms for up to 12 s; both devices must match within the same look. For example,
// keyboard "02" with mouse "01" keeps it waiting when "02","02" is wanted.
bool ModeProfilesTest::waitForProfiles(const QString& keyboard, const QString& mouse) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kProcessTimeoutMs) {
        if (activeProfile(kKeyboard) == keyboard && activeProfile(kMouse) == mouse) {
            return true;
        }
        QTest::qWait(200);
    }
    // On timeout, logs both values and the switch status so that a failure shows how far the
    // switch got.
    qWarning() << "keyboard" << activeProfile(kKeyboard) << "mouse" << activeProfile(kMouse)
               << "status" << person().text("#mode-switch-status");
    return false;
}

bool ModeProfilesTest::setActiveProfile(const QString& hardwareId, int profile) {
    // Sends the same request the page uses for property 1. PARAMDATA is two zero-padded hex
    // digits: profile 3 gives "0x03", profile 16 gives "0x10".
    const QJsonObject reply = m_client->ask(
        {{"funcname", "writeDevicesProp"},
         {"HardwareID", hardwareId},
         {"DevicePath", ""},
         {"PARAMSIZE", 1},
         {"PARAMID", 1},
         {"PARAMDATA", QStringLiteral("0x%1").arg(profile, 2, 16, QLatin1Char('0'))}});
    // Only a reply whose state is "success" counts; any other reply or a missing state gives
    // false.
    return reply.value("state").toString() == QLatin1String("success");
}

bool ModeProfilesTest::noteProfileWrites() {
    // Wraps window.cefQuery and keeps the original, forwarding every query unchanged. It notes
    // only property 1 writes, comparing PARAMID as a string so that 1 and "1" both count. Each
    // call restarts the list empty.
    return m_client->page()
        .evaluate(R"JS((() => {
    const send = window.cefQuery;
    window.__profileWrites = [];
    window.cefQuery = (query) => {
        const request = JSON.parse(query.request);
        if (request.funcname === 'writeDevicesProp' && String(request.PARAMID) === '1') {
            window.__profileWrites.push(request.HardwareID + ' ' + request.PARAMDATA);
        }
        return send(query);
    };
    return true;
})())JS")
        .toBool();
}

QStringList ModeProfilesTest::notedProfileWrites() {
    QStringList writes;
    // Entries come back in the order the page sent them, which the QCOMPAREs below depend on.
    for (const QJsonValue& write : m_client->page().evaluate("window.__profileWrites").toArray()) {
        writes.append(write.toString());
    }
    return writes;
}

// --- switching --------------------------------------------------------------------------------

// Game names profile 2, Office profile 1; the keyboard starts on profile 3, the mouse on 1.
void ModeProfilesTest::lastStartedProgramChoosesTheProfile_data() {
    // Chooses which of the two bound programs the test stops first.
    QTest::addColumn<bool>("lastStartedEndsFirst");
    QTest::newRow("last started ends first") << true;
    QTest::newRow("first started ends first") << false;
}

void ModeProfilesTest::lastStartedProgramChoosesTheProfile() {
    QFETCH(bool, lastStartedEndsFirst);
    auto dir = builtClientAppDir();
    QVERIFY2(dir->isValid(), qPrintable(dir->errorString()));
    // Two separate copies with different names, so that the two running programs can be told apart
    // although both are sleep.
    const QString game = ownProgram(*dir, QStringLiteral("korv-game"));
    const QString office = ownProgram(*dir, QStringLiteral("korv-office"));
    QVERIFY(!game.isEmpty() && !office.isEmpty());
    // Media has neither binding nor profile; it is there so that the table shows three rows.
    QVERIFY(
        writeFile(dir->path() + QStringLiteral("/view/xml/configuration.xml"),
                  modesFile({{"Game", game, "2"}, {"Office", office, "1"}, {"Media", "", ""}})));
    startClient(std::move(dir));
    Person p = person();
    QVERIFY(modesShown(3));
    // Puts the devices on a known state (keyboard 3, mouse 1) and waits for the simulator to show
    // it before any program runs, so this state is the one to be restored.
    QVERIFY(setActiveProfile(kKeyboard, 3));
    QVERIFY(setActiveProfile(kMouse, 1));
    QVERIFY(waitForProfiles("03", "01"));
    ACT(p.click("#tab-modes"));

    // The argument "300" keeps sleep running for 300 s, far longer than the test, so each program
    // ends only through stopProcess.
    m_first.start(game, {QStringLiteral("300")});
    QVERIFY(m_first.waitForStarted());
    QVERIFY(waitForProfiles("02", "02"));
    QVERIFY2(p.waitForText("#mode-switch-status", "switched to profile 2"),
             qPrintable(p.text("#mode-switch-status")));

    // Office, started last, takes over: both devices move from Game's 2 to Office's 1.
    m_second.start(office, {QStringLiteral("300")});
    QVERIFY(m_second.waitForStarted());
    QVERIFY(waitForProfiles("01", "01"));

    // Noting starts only here, so the list holds just the writes caused by the programs ending.
    QVERIFY(noteProfileWrites());
    if (lastStartedEndsFirst) {
        // Ending Office hands the devices back to Game's profile 2 (two writes). Ending Game then
        // restores 3 and 1 (two more writes), four writes in all.
        stopProcess(m_second);
        QVERIFY(waitForProfiles("02", "02"));
        stopProcess(m_first);
        // Back to what each device had before the first switch.
        QVERIFY(waitForProfiles("03", "01"));
        QCOMPARE(notedProfileWrites(), QStringList({kKeyboard + " 0x02", kMouse + " 0x02",
                                                    kKeyboard + " 0x03", kMouse + " 0x01"}));
    } else {
        // Office, started later, still runs: the devices stay on its profile.
        stopProcess(m_first);
        // Waiting for Game's row to show Not running proves the end of Game was seen, with no
        // write, before Office ends.
        QVERIFY(p.waitForText("#modes-rows tr[data-mode-index='1'] .mode-state", "^Not running$",
                              kProcessTimeoutMs));
        stopProcess(m_second);
        QVERIFY(waitForProfiles("03", "01"));
        // The mouse was on profile 1 before and is on it now: only the keyboard is written.
        QCOMPARE(notedProfileWrites(), QStringList({kKeyboard + " 0x03"}));
    }
    // Both branches end by restoring the devices' earlier profiles, so both must show the same
    // status.
    QVERIFY2(p.waitForText("#mode-switch-status", "back on profile"),
             qPrintable(p.text("#mode-switch-status")));
}

// A description with "notify" in its profiles has the device switched by a notification of
// that type, the profile number as its data; the other device still by its property.
void ModeProfilesTest::deviceSwitchedByNotificationWhereItsDescriptionSaysSo() {
    auto dir = builtClientAppDir();
    QVERIFY2(dir->isValid(), qPrintable(dir->errorString()));
    // The shipped mouse description is changed in the client directory before the client starts.
    const QString mouseFile = dir->path() + QStringLiteral("/view/devices/KRV-M1.js");
    QByteArray description = readFile(mouseFile);
    const QByteArray profiles = "\"profiles\": {\"count\": 3, \"active\": \"activeProfile\"}";
    // The check makes a changed description fail here instead of leaving the text unreplaced and
    // the test running without notify.
    QVERIFY(description.contains(profiles));
    description.replace(
        profiles, "\"profiles\": {\"count\": 3, \"active\": \"activeProfile\", \"notify\": 7}");
    QVERIFY(writeFile(mouseFile, description));
    const QString game = ownProgram(*dir, QStringLiteral("korv-game"));
    QVERIFY(!game.isEmpty());
    QVERIFY(writeFile(dir->path() + QStringLiteral("/view/xml/configuration.xml"),
                      modesFile({{"Game", game, "3"}})));
    startClient(std::move(dir));
    QVERIFY(modesShown(1));
    // Both devices start on profile 1, so any change in the property comes from the switch.
    QVERIFY(setActiveProfile(kKeyboard, 1));
    QVERIFY(setActiveProfile(kMouse, 1));

    m_first.start(game, {QStringLiteral("300")});
    QVERIFY(m_first.waitForStarted());
    // The keyboard is switched through its property to 3. The mouse property stays "01", since the
    // mouse is switched by notification instead.
    QVERIFY(waitForProfiles("03", "01"));
    QElapsedTimer timer;
    timer.start();
    QJsonObject notification;
    // Polls every 200 ms, for up to 12 s, until the mouse's last notification appears.
    while (timer.elapsed() < kProcessTimeoutMs && notification.isEmpty()) {
        notification = simDevice(m_client->dir(), kMouse).value("lastNotification").toObject();
        if (notification.isEmpty()) {
            QTest::qWait(200);
        }
    }
    // The type is the description's notify value and the data is Game's profile 3.
    QCOMPARE(notification.value("type").toInt(), 7);
    QCOMPARE(notification.value("data").toInt(), 3);
    // value() of an absent key is undefined, not null, so this holds only where the simulator
    // state has an explicit null for the keyboard.
    QVERIFY(simDevice(m_client->dir(), kKeyboard).value("lastNotification").isNull());
}

// --- the modes page -----------------------------------------------------------------------------

// A mode file without deviceProfile attributes takes one from the page: every mode gets the
// attribute, bindings and names stay. A stored profile is shown again after a restart.
void ModeProfilesTest::deviceProfileIsStoredEvenInAnOlderFile() {
    auto dir = builtClientAppDir();
    QVERIFY2(dir->isValid(), qPrintable(dir->errorString()));
    // No mode has a profile. The ampersands in "Night & day" and "/opt/a&b" must come back
    // unchanged after the page writes the file again.
    QVERIFY(writeFile(dir->path() + QStringLiteral("/view/xml/configuration.xml"),
                      modesFile({{"Game", "/opt/games/shooter", QString()},
                                 {"Office", "", QString()},
                                 {"Night & day", "/opt/a&b", QString()}})));
    startClient(std::move(dir));
    Person p = person();
    DevToolsClient& page = m_client->page();
    QVERIFY(modesShown(3));
    ACT(p.click("#tab-modes"));
    const QString game = QStringLiteral("#modes-rows tr[data-mode-index='1'] .mode-device-profile");
    // An empty value is the "Leave as it is" choice.
    QCOMPARE(page.evaluate(QStringLiteral("document.querySelector(%1).value").arg(jsString(game)))
                 .toString(),
             QString());
    // The attached devices have three profiles each.
    QCOMPARE(page.evaluate(QStringLiteral("Array.from(document.querySelector(%1).options)"
                                          ".map(o => o.textContent).join(',')")
                               .arg(jsString(game)))
                 .toString(),
             QStringLiteral("Leave as it is,Profile 1,Profile 2,Profile 3"));

    // Setting value alone fires no event; the dispatched change is what makes the page store the
    // choice.
    ACT(page.evaluate(QStringLiteral("(() => { const s = document.querySelector(%1); "
                                     "s.value = '2'; s.dispatchEvent(new Event('change')); "
                                     "return true; })()")
                          .arg(jsString(game)))
            .toBool());
    QVERIFY2(p.waitForText("#modes-status", "switch to profile 2"),
             qPrintable(p.text("#modes-status")));
    // modesIn gives "number|name|program|profile": only Game gains 2, while bindings, names and
    // ampersands stay as they were.
    QCOMPARE(modesIn(readFile(modesPath())),
             QStringList({"1|Game|/opt/games/shooter|2", "2|Office||", "3|Night & day|/opt/a&b|"}));

    // Leave as it is again.
    ACT(page.evaluate(QStringLiteral("(() => { const s = document.querySelector(%1); "
                                     "s.value = ''; s.dispatchEvent(new Event('change')); "
                                     "return true; })()")
                          .arg(jsString(game)))
            .toBool());
    QVERIFY2(p.waitForText("#modes-status", "leaves the device profiles"),
             qPrintable(p.text("#modes-status")));
    // Choosing "Leave as it is" empties Game's profile field again rather than keeping 2.
    QCOMPARE(modesIn(readFile(modesPath())),
             QStringList({"1|Game|/opt/games/shooter|", "2|Office||", "3|Night & day|/opt/a&b|"}));

    // Stored, then read again at the next start.
    const QString office =
        QStringLiteral("#modes-rows tr[data-mode-index='2'] .mode-device-profile");
    ACT(page.evaluate(QStringLiteral("(() => { const s = document.querySelector(%1); "
                                     "s.value = '3'; s.dispatchEvent(new Event('change')); "
                                     "return true; })()")
                          .arg(jsString(office)))
            .toBool());
    QVERIFY(p.waitForText("#modes-status", "switch to profile 3"));
    // A copy of the stored bytes, taken before the client goes away, so it can be placed into a
    // fresh directory.
    const QByteArray stored = readFile(modesPath());
    m_client.reset();
    auto next = builtClientAppDir();
    QVERIFY2(next->isValid(), qPrintable(next->errorString()));
    // The new client reads only this file, so a '3' shown afterwards can come only from what was
    // stored.
    QVERIFY(writeFile(next->path() + QStringLiteral("/view/xml/configuration.xml"), stored));
    startClient(std::move(next));
    QVERIFY(modesShown(3));
    QVERIFY(m_client->page().waitFor(
        QStringLiteral("document.querySelector(%1).value === '3'").arg(jsString(office))));
}

void ModeProfilesTest::modesAreAddedRenamedAndRemoved() {
    auto dir = builtClientAppDir();
    QVERIFY2(dir->isValid(), qPrintable(dir->errorString()));
    QVERIFY(writeFile(
        dir->path() + QStringLiteral("/view/xml/configuration.xml"),
        modesFile({{"Game", "", ""}, {"Office", "/opt/games/raid", "2"}, {"Media", "", ""}})));
    startClient(std::move(dir));
    Person p = person();
    QVERIFY(modesShown(3));
    ACT(p.click("#tab-modes"));

    // Surrounding spaces are trimmed: "  Raid night " is stored as "Raid night".
    ACT(p.fill("#mode-add-name", "  Raid night "));
    ACT(p.click("#mode-add-button"));
    QVERIFY2(p.waitForText("#modes-status", "^Mode Raid night added\\.$"),
             qPrintable(p.text("#modes-status")));
    QVERIFY(modesShown(4));
    // The add field is cleared after a successful add.
    QCOMPARE(m_client->page().evaluate("document.getElementById('mode-add-name').value"),
             QJsonValue(QString()));
    // The new mode takes number 4 with no binding or profile; the shipped modes stay as they were.
    QCOMPARE(modesIn(readFile(modesPath())), QStringList({"1|Game||", "2|Office|/opt/games/raid|2",
                                                          "3|Media||", "4|Raid night||"}));

    // Renamed in its row: a shipped mode and an added one.
    const QString game = QStringLiteral("#modes-rows tr[data-mode-index='1']");
    ACT(p.click(game + " .mode-rename"));
    // Waits for the rename field to have focus before typing into it.
    QVERIFY(m_client->page().waitFor(
        "document.activeElement?.classList.contains('mode-rename-input') === true"));
    ACT(p.fill(game + " .mode-rename-input", "Shooter"));
    ACT(p.click(game + " .mode-rename-save"));
    QVERIFY2(p.waitForText("#modes-status", "^Game is now called Shooter\\.$"),
             qPrintable(p.text("#modes-status")));
    QCOMPARE(p.text(game + " th"), QStringLiteral("Shooter"));
    // A rename changes only the name; Game still has no binding and no profile.
    QCOMPARE(modesIn(readFile(modesPath())).first(), QStringLiteral("1|Shooter||"));

    // Escape leaves the name as it was.
    const QString raid = QStringLiteral("#modes-rows tr[data-mode-index='4']");
    ACT(p.click(raid + " .mode-rename"));
    ACT(p.fill(raid + " .mode-rename-input", "Something else"));
    // Escape closes the rename field without saving, so the input is removed and the old name
    // stays.
    ACT(p.press(Key{"Escape", "Escape", 27}));
    QVERIFY(m_client->page().waitFor("document.querySelector('.mode-rename-input') === null"));
    QCOMPARE(p.text(raid + " th"), QStringLiteral("Raid night"));

    // Removing a mode takes its binding and its device profile with it: the page asks first.
    const QByteArray beforeRemoval = readFile(modesPath());
    const QString office = QStringLiteral("#modes-rows tr[data-mode-index='2'] .mode-remove");
    ACT(p.click(office));
    QVERIFY(
        p.waitForText("#mode-remove-question",
                      "^Remove Office\\? Its program binding and device profile go with it\\.$"));
    ACT(p.click("#mode-remove-no"));
    // Answering no hides the question, returns focus to the same remove button and leaves the file
    // and the rows untouched.
    QVERIFY(m_client->page().waitFor("document.getElementById('mode-remove-confirm').hidden"));
    QVERIFY(m_client->page()
                .evaluate(QStringLiteral("document.activeElement === document.querySelector(%1)")
                              .arg(jsString(office)))
                .toBool());
    QVERIFY(modesShown(4));
    QCOMPARE(readFile(modesPath()), beforeRemoval);
    ACT(p.click(office));
    // Answering yes removes the row and writes the file.
    ACT(p.click("#mode-remove-yes"));
    QVERIFY2(p.waitForText("#modes-status", "^Mode Office and its binding removed\\.$"),
             qPrintable(p.text("#modes-status")));
    QVERIFY(modesShown(3));
    // The remaining modes keep their numbers 1, 3 and 4; nothing is renumbered.
    QCOMPARE(modesIn(readFile(modesPath())),
             QStringList({"1|Shooter||", "3|Media||", "4|Raid night||"}));
    // The bound program's path is gone from the whole file, not only from modesIn's view of it.
    QVERIFY(!readFile(modesPath()).contains("/opt/games/raid"));

    // A new mode never takes the number of one that is left.
    ACT(p.fill("#mode-add-name", "Office"));
    ACT(p.click("#mode-add-button"));
    QVERIFY(p.waitForText("#modes-status", "^Mode Office added\\.$"));
    // With 1, 3 and 4 left, the new mode takes 5 and not the free 2, even under the removed mode's
    // old name.
    QCOMPARE(modesIn(readFile(modesPath())).last(), QStringLiteral("5|Office||"));
}

void ModeProfilesTest::badModeNamesAreRefused_data() {
    QTest::addColumn<QString>("row");  // the mode renamed, empty for a new mode
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("status");
    QTest::newRow("new, empty") << ""
                                << ""
                                << "^Give the mode a name\\.$";
    QTest::newRow("new, only spaces") << ""
                                      << "   "
                                      << "^Give the mode a name\\.$";
    QTest::newRow("new, taken") << ""
                                << "Office"
                                << "^There is already a mode called Office\\.$";
    // The check for a taken name ignores letter case: "oFFICE" is refused because "Office" exists.
    QTest::newRow("new, taken in other letters") << ""
                                                 << "oFFICE"
                                                 << "already a mode called";
    QTest::newRow("new, semicolon") << ""
                                    << "Raid;night"
                                    << "cannot contain a semicolon";
    // A single space is trimmed to nothing, so the rename counts as empty.
    QTest::newRow("rename, empty") << "1"
                                   << " "
                                   << "^Give the mode a name\\.$";
    // Renaming mode 1 to "media" collides with Media even in lower case.
    QTest::newRow("rename, taken") << "1"
                                   << "media"
                                   << "already a mode called media";
    QTest::newRow("rename, semicolon") << "3"
                                       << "a;b"
                                       << "cannot contain a semicolon";
}

// Each row starts a fresh client on the same three modes. Every refusal must show an error status,
// keep three rows and leave the file byte for byte as written.
void ModeProfilesTest::badModeNamesAreRefused() {
    QFETCH(QString, row);
    QFETCH(QString, name);
    QFETCH(QString, status);
    auto dir = builtClientAppDir();
    QVERIFY2(dir->isValid(), qPrintable(dir->errorString()));
    const QByteArray modes =
        modesFile({{"Game", "", ""}, {"Office", "/opt/games/raid", "2"}, {"Media", "", ""}});
    QVERIFY(writeFile(dir->path() + QStringLiteral("/view/xml/configuration.xml"), modes));
    startClient(std::move(dir));
    Person p = person();
    QVERIFY(modesShown(3));
    ACT(p.click("#tab-modes"));
    // An empty row means the add path; otherwise the given mode is renamed.
    if (row.isEmpty()) {
        ACT(p.fill("#mode-add-name", name));
        ACT(p.click("#mode-add-button"));
    } else {
        const QString mode = QStringLiteral("#modes-rows tr[data-mode-index='%1']").arg(row);
        ACT(p.click(mode + " .mode-rename"));
        ACT(p.fill(mode + " .mode-rename-input", name));
        ACT(p.click(mode + " .mode-rename-save"));
        // The field stays open with what was typed, to be corrected.
        QVERIFY(m_client->page().waitFor(
            QStringLiteral("document.querySelector(%1)?.value === %2")
                .arg(jsString(mode + " .mode-rename-input"), jsString(name))));
    }
    QVERIFY2(p.waitForText("#modes-status", status), qPrintable(p.text("#modes-status")));
    // dataset.kind "error" is what marks the status text as a refusal rather than a success
    // message.
    QCOMPARE(m_client->page()
                 .evaluate("document.getElementById('modes-status').dataset.kind")
                 .toString(),
             QStringLiteral("error"));
    QVERIFY(modesShown(3));
    QCOMPARE(readFile(modesPath()), modes);
}

QTEST_MAIN(ModeProfilesTest)
#include "tst_modeprofiles.moc"
