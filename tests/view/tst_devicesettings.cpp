// The device settings drawn from the devices' descriptions, driven as a person would through the
// real client with the device simulator: a key remapped with the keyboard and applied, lighting
// and DPI stages applied and read back from the simulator, a refused write said in words,
// Revert and Restore defaults, and a broken description refused with its file and fault while
// the other device keeps working; a backup saved to a file and restored, a backup that does not
// fit refused; a recorded macro given to a key and played by the simulated keyboard.
#include "BuiltClientAppDir.h"
#include "ClientAppDir.h"
#include "ClientTestMacros.h"
#include "FileDialogChoice.h"
#include "PagePerson.h"
#include "RunningClient.h"
#include "SimulatorState.h"
#include "TestFiles.h"
#include "ToolRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Hardware IDs of the two simulated devices; the C++ escape leaves one backslash, the same text
// the JSON config holds after its own escape, and the cards carry it in data-hardware-id.
const QString kKeyboard = QStringLiteral("HID\\Vid_04d9&Pid_a0f1");
const QString kMouse = QStringLiteral("HID\\Vid_04d9&Pid_a0f2");
// Where the descriptions put the regions the tests look at.
const QString kKeyMapProfile1 = QStringLiteral("0x2000");
// Two bytes per key entry, since key q sits at offset q*2 below; 148 bytes are 74 entries, the
// same count the key colour region uses at three bytes each (74*3 = 222).
const int kKeyMapSize = 148;
// Key colours on the keyboard and DPI stages on the mouse share this address; each constant is
// only read on its own device.
const QString kKeyColours = QStringLiteral("0x1100");
const QString kDpiStages = QStringLiteral("0x1100");
// Slots lie 0x100 = 256 bytes apart, the slot size the backup holds and the writes are noted with,
// e.g. "writeByAddr 0x8100 256".
const QString kMacroSlot1 = QStringLiteral("0x8000");
const QString kMacroSlot2 = QStringLiteral("0x8100");
// A regular expression for xdotool's --name search, anchored at the start of the window title.
const QString kWindowTitle = QStringLiteral("^Korvanite Gaming Keyboard");

// The simulator of the shipped configuration, with one device-change callback per change: the
// client acts on the first callback and on every fifth after it, so after one callback of its
// own a test can unplug a device without the page hearing of it.
const char kOneEventConfig[] = R"({
    "eventsPerChange": 1,
    "devices": [
        {"DeviceID": "KRV-K1", "Version": "1.0.0", "SN": "K1SIM0000001", "MASK": "01",
         "DevicePath": "/dev/hidraw-sim0", "HardwareID": "HID\\Vid_04d9&Pid_a0f1",
         "properties": {"1": "01", "2": "03 e8", "3": "ff 00 00 80", "16": "4b 52 56 2d 4b 31"}},
        {"DeviceID": "KRV-M1", "Version": "1.0.0", "SN": "M1SIM0000001", "MASK": "01",
         "DevicePath": "/dev/hidraw-sim1", "HardwareID": "HID\\Vid_04d9&Pid_a0f2",
         "properties": {"1": "02", "2": "20 03", "3": "00 80 ff 80", "16": "4b 52 56 2d 4d 31"}}
    ]
})";

// A backup of the keyboard as the page saves one: every writable region, all blank but the
// properties.
QByteArray keyboardBackup() {
    // repeated leaves one trailing space that trimmed removes, so zeros(3) gives "00 00 00", the
    // space-separated hex the backup regions are read as.
    const auto zeros = [](int size) {
        return QString(QStringLiteral("00 ").repeated(size)).trimmed();
    };
    // Sizes follow the regions above: 16 bytes of lighting effect, 222 of key colours, 148 per key
    // map and 256 per macro slot; only the property regions hold non-zero bytes.
    QJsonObject regions{{"activeProfile", "01"},
                        {"pollingRate", "03 e8"},
                        {"lightingColour", "00 00 ff 80"},
                        {"lightingEffect", zeros(16)},
                        {"keyColours", zeros(222)}};
    // Three profiles' key maps and 16 macro slots, the same region keys the device model test
    // expects a backup to write.
    for (int n = 1; n <= 3; ++n) {
        regions.insert(QStringLiteral("keyMap#%1").arg(n), zeros(148));
    }
    for (int n = 1; n <= 16; ++n) {
        regions.insert(QStringLiteral("macro#%1").arg(n), zeros(256));
    }
    // These header fields are the ones the refusal rows of backupThatDoesNotFitIsRefused vary: the
    // marker, format, deviceId and descriptionVersion.
    return QJsonDocument(QJsonObject{{"backup", "zelk device configuration"},
                                     {"format", 1},
                                     {"deviceId", "KRV-K1"},
                                     {"descriptionVersion", 1},
                                     {"regions", regions}})
        .toJson();
}

// Turns the client's comma-separated hex reply into bytes; empty parts are skipped, so an empty
// text gives no bytes, and an item toInt cannot parse becomes a zero byte rather than an error.
QByteArray bytesOf(const QString& list) {
    QByteArray bytes;
    for (const QString& item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bytes.append(char(item.trimmed().toInt(nullptr, 16)));
    }
    return bytes;
}

}  // namespace

// Each test function starts its own client through startClient and cleanup drops it, so no client
// outlives its test; the helpers either drive the page as a person would, with clicks and keys, or
// query the simulator and the client directly.
class DeviceSettingsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function, so the next test's startClient begins with no client from
    // before.
    void cleanup();

    void remappedKeyIsWrittenToTheKeyMap_data();
    void remappedKeyIsWrittenToTheKeyMap();
    void paintedKeyColoursAreWritten();
    void lightingAndDpiStagesAreWritten();
    void revertReadsTheDeviceAgain();
    void invalidValueOnTheDeviceIsShownAsItsDefault();
    void restoreDefaultsAsksAndWritesThem();
    void refusedWriteIsSaidInWords();
    void deviceWithoutDescriptionKeepsTheRawView();
    void brokenDescriptionIsRefusedAndTheOtherDeviceWorks_data();
    void brokenDescriptionIsRefusedAndTheOtherDeviceWorks();

    void backupIsRestored();
    void backupThatDoesNotFitIsRefused_data();
    void backupThatDoesNotFitIsRefused();
    void restoreRefusedHalfWayIsSaidInWords();
    void recordedMacroOnAKeyIsPlayed();
    void macroWithoutRecordingIsRefused();

private:
    // A new Person for each call, bound to the current client's page; screenshots go to
    // SCREENSHOT_DIR.
    Person person() {
        Person p(m_client->page());
        p.setScreenshotDir(QStringLiteral(SCREENSHOT_DIR));
        return p;
    }
    // Defaults to the built app dir; tests that need their own simulator config pass
    // builtClientAppDir(options).
    void startClient(std::unique_ptr<ClientAppDir> dir = builtClientAppDir());
    // Returns false when the card never appears, the click fails or readySelector is never drawn;
    // the steps short-circuit, so nothing is clicked on a missing card.
    bool showDevice(const QString& hardwareId, const QString& readySelector);
    // The device's memory as the simulator holds it, read through the client.
    QByteArray memory(const QString& hardwareId, const QString& address, int size);
    // Reads a property's hex text from the simulator's own state through simDevice, not through
    // the page; it comes without spaces, e.g. "03e8" where the config wrote "03 e8".
    QString property(const QString& hardwareId, const QString& id);
    // Gives the list the focus through its label and moves to the option with the arrow keys.
    bool choose(const QString& selectId, const QString& value);
    // Picks an option of a list at once: on the way there with the arrow keys, every option
    // passed would be chosen, and choosing the recording replaces itself with its slot.
    bool pickOption(const QString& selectId, const QString& value);
    // Sets a colour field as its picker would (the picker is a dialog of its own).
    bool pickColour(const QString& inputId, const QString& colour);
    // Position of the key whose text equals label among all .ds-key elements, -1 when none; the
    // tests use it as the key's data-index.
    int keyIndex(const QString& label);
    // From now on the page's writes to devices are noted: "command address-or-id size" each.
    bool noteWrites();
    // An undefined window.__writes, as before noteWrites ran, gives an empty list through toArray.
    QStringList notedWrites();
    // Writes bytes (hex) to the device's memory through the client.
    bool writeMemory(const QString& hardwareId, const QString& address, const QByteArray& hex);
    // The device's settings as the simulator decodes them.
    QJsonObject simSettings(const QString& hardwareId);
    // Chooses the backup file in the file chooser that Restore opens; true once it asks.
    bool chooseBackup(const QString& path);

    // Set by startClient and reset by cleanup; every test calls startClient before any helper
    // touches it.
    std::unique_ptr<RunningClient> m_client;
};

void DeviceSettingsTest::startClient(std::unique_ptr<ClientAppDir> dir) {
    m_client = std::make_unique<RunningClient>(std::move(dir));
    START_CLIENT(*m_client);
}

void DeviceSettingsTest::cleanup() {
    m_client.reset();
}

bool DeviceSettingsTest::showDevice(const QString& hardwareId, const QString& readySelector) {
    Person p = person();
    // The card selector names the device by its hardware ID in an attribute selector, and the
    // selector text is embedded again in the waitFor expression.
    const QString card =
        QStringLiteral(".device-card[data-hardware-id=%1]").arg(jsString(hardwareId));
    return m_client->page().waitFor(
               QStringLiteral("document.querySelector(%1) !== null").arg(jsString(card))) &&
           p.click(card) &&
           m_client->page().waitFor(
               QStringLiteral("document.querySelector(%1) !== null").arg(jsString(readySelector)));
}

QByteArray DeviceSettingsTest::memory(const QString& hardwareId, const QString& address, int size) {
    // Asks the client directly, past the page, with an empty DevicePath; a successful reply lists
    // the bytes as hex text.
    const QJsonObject reply = m_client->ask({{"funcname", "readByAddr"},
                                             {"HardwareID", hardwareId},
                                             {"DevicePath", ""},
                                             {"PARAMSIZE", size},
                                             {"PARAMADDRESS", address}});
    // A failed read yields "<unread>", which no expected byte array equals, so the QCOMPARE prints
    // the failure instead of empty bytes.
    return reply.value("state").toString() == QLatin1String("success")
               ? bytesOf(reply.value("text").toString())
               : QByteArray("<unread>");
}

QString DeviceSettingsTest::property(const QString& hardwareId, const QString& id) {
    return simDevice(m_client->dir(), hardwareId)
        .value("properties")
        .toObject()
        .value(id)
        .toString();
}

bool DeviceSettingsTest::choose(const QString& selectId, const QString& value) {
    Person p = person();
    DevToolsClient& page = m_client->page();
    // Clicking the label puts the focus on the list, the way a person reaches it without a mouse
    // on the options.
    if (!p.click(QStringLiteral("label[for='%1']").arg(selectId))) {
        return false;
    }
    const QString options =
        QStringLiteral("Array.from(document.getElementById('%1').options)").arg(selectId);
    // The wanted option's index, -1 when the list lacks the value: choose then fails before
    // pressing any key.
    const int target =
        page.evaluate(
                QStringLiteral("%1.findIndex(o => o.value === %2)").arg(options, jsString(value)))
            .toInt(-1);
    if (target < 0) {
        return false;
    }
    // At most 300 rounds; each reads the focused list's selected index and presses one arrow
    // toward the target, e.g. from index 0 to 2 it presses down twice and returns true on the
    // third read.
    for (int i = 0; i < 300; ++i) {
        // -2 stands for focus outside this list, and also for a failed evaluation through toInt's
        // default; either ends choose with false.
        const int current =
            page.evaluate(QStringLiteral("document.activeElement.id === '%1' ? "
                                         "document.activeElement.selectedIndex : -2")
                              .arg(selectId))
                .toInt(-2);
        if (current == target) {
            return true;
        }
        if (current == -2 ||
            !p.press(current < target ? kArrowDown : Key{"ArrowUp", "ArrowUp", 38})) {
            return false;
        }
    }
    return false;
}

bool DeviceSettingsTest::pickOption(const QString& selectId, const QString& value) {
    // Sets the value and fires a single bubbling change event, so listeners see one choice rather
    // than every option passed; returns false without touching the list when no option has the
    // value.
    return m_client->page()
        .evaluate(QStringLiteral("(() => { const list = document.getElementById('%1'); "
                                 "if (!Array.from(list.options).some(o => o.value === %2)) "
                                 "return false; "
                                 "list.value = %2; "
                                 "list.dispatchEvent(new Event('change', {bubbles: true})); "
                                 "return true; })()")
                      .arg(selectId, jsString(value)))
        .toBool();
}

bool DeviceSettingsTest::pickColour(const QString& inputId, const QString& colour) {
    // Fires input then change, as a picker's choice would; it succeeds only when input.value reads
    // back as exactly the colour text passed.
    return m_client->page()
               .evaluate(
                   QStringLiteral("(() => { const input = document.getElementById('%1'); "
                                  "input.value = %2; "
                                  "input.dispatchEvent(new Event('input', {bubbles: true})); "
                                  "input.dispatchEvent(new Event('change', {bubbles: true})); "
                                  "return input.value; })()")
                       .arg(inputId, jsString(colour)))
               .toString() == colour;
}

int DeviceSettingsTest::keyIndex(const QString& label) {
    return m_client->page()
        .evaluate(QStringLiteral("Array.from(document.querySelectorAll('.ds-key'))"
                                 ".findIndex(k => k.textContent === %1)")
                      .arg(jsString(label)))
        .toInt(-1);
}

bool DeviceSettingsTest::noteWrites() {
    // Wraps window.cefQuery so each request whose funcname starts with write is recorded before
    // being sent on; reads pass unrecorded. An entry takes PARAMADDRESS for memory writes and
    // PARAMID for property writes, e.g. "writeByAddr 0x2000 148" or "writeDevicesProp 3 4".
    return m_client->page()
        .evaluate(R"JS((() => {
    const send = window.cefQuery;
    window.__writes = [];
    window.cefQuery = (query) => {
        const request = JSON.parse(query.request);
        if (/^write/.test(request.funcname)) {
            window.__writes.push([request.funcname, request.PARAMADDRESS ?? request.PARAMID,
                                  request.PARAMSIZE].join(' '));
        }
        return send(query);
    };
    return true;
})())JS")
        .toBool();
}

QStringList DeviceSettingsTest::notedWrites() {
    QStringList writes;
    for (const QJsonValue& write : m_client->page().evaluate("window.__writes").toArray()) {
        writes.append(write.toString());
    }
    return writes;
}

// --- keyboard -------------------------------------------------------------------------------

void DeviceSettingsTest::remappedKeyIsWrittenToTheKeyMap_data() {
    // action is the option value in #ds-key-action, shown the words that follow "Q: " in the key's
    // aria-label, and stored the two bytes expected at Q's entry.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("another key") << "key:5"
                                 << "Key B" << QByteArray("\x07\x05", 2);
    QTest::newRow("a media key") << "media:233"
                                 << "Volume up" << QByteArray("\x0c\xe9", 2);
    QTest::newRow("nothing") << "none"
                             << "Nothing" << QByteArray("\xff\x00", 2);
}

void DeviceSettingsTest::remappedKeyIsWrittenToTheKeyMap() {
    QFETCH(QString, action);
    QFETCH(QString, shown);
    QFETCH(QByteArray, stored);
    startClient();
    Person p = person();
    DevToolsClient& page = m_client->page();
    // The keyboard picture is the ready mark for the keyboard's settings view.
    QVERIFY(showDevice(kKeyboard, ".keyboard-picture"));

    // From Esc down the rows to the Tab key, then right to Q, with the arrow keys alone.
    ACT(p.click(".ds-key[data-index='0']"));
    ACT(p.press(kArrowDown));
    ACT(p.press(kArrowDown));
    ACT(p.press(kArrowRight));
    // Q's index comes from the drawn keys rather than a constant, and the focused key's data-index
    // must match it, proving the arrow keys landed there.
    const int q = keyIndex("Q");
    QVERIFY(q > 0);
    QCOMPARE(page.evaluate("document.activeElement.dataset.index").toString(), QString::number(q));
    QCOMPARE(p.text("#ds-key-chosen"), QStringLiteral("Key Q"));

    // choose walks through options with the arrow keys; the counter below still reads 1, so
    // passing options replaces the staged change rather than adding more.
    QVERIFY(choose("ds-key-action", action));
    QVERIFY(page.waitFor(QStringLiteral("document.querySelector(\".ds-key[data-index='%1']\")"
                                        ".classList.contains('is-changed')")
                             .arg(q)));
    QCOMPARE(page.evaluate(QStringLiteral("document.querySelector(\".ds-key[data-index='%1']\")"
                                          ".getAttribute('aria-label')")
                               .arg(q))
                 .toString(),
             QStringLiteral("Q: %1").arg(shown));
    QVERIFY(p.waitForText("#ds-changes", "^Changes not applied: 1\\.$"));
    QVERIFY(p.screenshot("device-settings-keyboard"));
    // Nothing reaches the device before Apply.
    QCOMPARE(memory(kKeyboard, kKeyMapProfile1, kKeyMapSize), QByteArray(kKeyMapSize, '\0'));

    // Writes are noted only from here on, so the check below sees exactly what Apply sent.
    QVERIFY(noteWrites());
    ACT(p.click("#ds-apply"));
    QVERIFY2(p.waitForText("#ds-status", "^The changes were written to the device\\.$"),
             qPrintable(p.text("#ds-status")));
    // The whole key map in one write, and nothing else.
    QCOMPARE(notedWrites(), QStringList{"writeByAddr 0x2000 148"});
    // Only Q's two bytes differ from the blank map, at offsets q*2 and q*2+1, e.g. bytes 32 and 33
    // for a key at index 16.
    QByteArray expected(kKeyMapSize, '\0');
    expected.replace(q * 2, 2, stored);
    QCOMPARE(memory(kKeyboard, kKeyMapProfile1, kKeyMapSize), expected);
    // An applied change clears the counter and disables Apply again.
    QCOMPARE(p.text("#ds-changes"), QString());
    QVERIFY(page.evaluate("document.getElementById('ds-apply').disabled").toBool());
    // The other profiles keep their maps.
    QCOMPARE(memory(kKeyboard, "0x2100", kKeyMapSize), QByteArray(kKeyMapSize, '\0'));
}

void DeviceSettingsTest::paintedKeyColoursAreWritten() {
    startClient();
    Person p = person();
    DevToolsClient& page = m_client->page();
    QVERIFY(showDevice(kKeyboard, ".keyboard-picture"));
    const int w = keyIndex("W");
    const int s = keyIndex("S");
    QVERIFY(w > 0 && s > 0);
    // Selecting W first makes it the key whose colour the field sets before painting starts.
    ACT(p.click(QStringLiteral(".ds-key[data-index='%1']").arg(w)));
    QVERIFY(pickColour("ds-key-colour", "#0000ff"));
    // Paint mode is a toggle; aria-pressed reads back as the string "true".
    ACT(p.click("#ds-paint"));
    QCOMPARE(page.evaluate("document.getElementById('ds-paint').getAttribute('aria-pressed')"),
             QJsonValue("true"));
    // While painting, each key clicked takes the colour.
    ACT(p.click(QStringLiteral(".ds-key[data-index='%1']").arg(w)));
    ACT(p.click(QStringLiteral(".ds-key[data-index='%1']").arg(s)));
    // Exactly two coloured keys: clicking W again while painting adds no third.
    QVERIFY(page.waitFor("document.querySelectorAll('.ds-key.has-colour').length === 2"));
    ACT(p.click("#ds-apply"));
    QVERIFY2(p.waitForText("#ds-status", "written to the device"),
             qPrintable(p.text("#ds-status")));
    // Three bytes per key over 74 keys; W and S get the blue picked above at offsets w*3 and s*3,
    // and every other key stays zero.
    QByteArray expected(74 * 3, '\0');
    expected.replace(w * 3, 3, QByteArray("\x00\x00\xff", 3));
    expected.replace(s * 3, 3, QByteArray("\x00\x00\xff", 3));
    QCOMPARE(memory(kKeyboard, kKeyColours, 74 * 3), expected);
}

// --- mouse ----------------------------------------------------------------------------------

void DeviceSettingsTest::lightingAndDpiStagesAreWritten() {
    startClient();
    Person p = person();
    QVERIFY(showDevice(kMouse, ".ds-dpi"));
    // The blank table shows the description's stages, the second one active: the 800 DPI the
    // mouse runs at.
    QCOMPARE(m_client->page()
                 .evaluate("Array.from(document.querySelectorAll('.ds-dpi-value'))"
                           ".map(i => i.value).join(' ')")
                 .toString(),
             QStringLiteral("400 800 1600 3200"));

    // Sets the lighting colour on the input directly, as the picker is a dialog of its own.
    QVERIFY(pickColour("ds-colour", "#00ff00"));
    // One arrow press on the slider focused through its label moves the brightness one step, which
    // the page shows as 51 %.
    ACT(p.click("label[for='ds-brightness']"));
    ACT(p.press(kArrowRight));
    QVERIFY(p.waitForText("#ds-brightness-value", "^51 %$"));

    // Adds a fifth stage field, fills it with 12000 and leaves it with Tab, then removes stage 1
    // and makes stage 3 active.
    ACT(p.click("#ds-dpi-add"));
    ACT(p.fill("#ds-dpi-5", "12000"));
    ACT(p.press(kTab));
    ACT(p.click("#ds-dpi-remove-1"));
    ACT(p.click("#ds-dpi-active-3"));
    QVERIFY(m_client->page().waitFor("document.getElementById('ds-dpi-active-3').checked"));
    // A stage outside the sensor's range is refused on the page.
    ACT(p.fill("#ds-dpi-1", "16050"));
    ACT(p.press(kTab));
    // The refusal puts the field back: ds-dpi-1 still reads 800, so the value the page refused is
    // not part of the Apply below.
    QVERIFY(p.waitForText("#ds-status", "from 100 to 16000 in steps of 50"));
    QCOMPARE(m_client->page().evaluate("document.getElementById('ds-dpi-1').value"),
             QJsonValue("800"));

    QVERIFY(p.screenshot("device-settings-mouse"));
    // Noted from here, so only Apply's writes are counted.
    QVERIFY(noteWrites());
    ACT(p.click("#ds-apply"));
    QVERIFY2(p.waitForText("#ds-status", "written to the device"),
             qPrintable(p.text("#ds-status")));
    // The lighting property after Apply, holding the colour and brightness picked above, compared
    // as hex text without spaces.
    QCOMPARE(property(kMouse, "3"), QStringLiteral("00ff0082"));
    // Four stages, the third active; the mouse runs at that stage's resolution.
    QCOMPARE(memory(kMouse, kDpiStages, 12).toHex(' '),
             QByteArray("04 03 20 03 40 06 80 0c e0 2e 00 00"));
    QCOMPARE(property(kMouse, "2"), QStringLiteral("800c"));
    // One write per region: the resolution, the lighting property and the stage table.
    QStringList writes = notedWrites();
    // Sorted because only the set of writes is checked here, not their order as in the macro test.
    writes.sort();
    QCOMPARE(writes, (QStringList{"writeByAddr 0x1100 12", "writeDevicesProp 2 2",
                                  "writeDevicesProp 3 4"}));
}

void DeviceSettingsTest::revertReadsTheDeviceAgain() {
    startClient();
    Person p = person();
    DevToolsClient& page = m_client->page();
    QVERIFY(showDevice(kMouse, ".ds-dpi"));
    // Two changes staged with the keyboard: the polling rate and the first button's action.
    QVERIFY(choose("ds-pollingRate", "250"));
    QVERIFY(choose("ds-button-0", "button:2"));
    QVERIFY(p.waitForText("#ds-changes", "^Changes not applied: 2\\.$"));
    QVERIFY(page.evaluate("document.querySelector('[data-setting=pollingRate]')"
                          ".classList.contains('is-changed')")
                .toBool());
    // Revert reads the device again, so the controls return to what the device holds and the
    // counter clears.
    ACT(p.click("#ds-revert"));
    QVERIFY(p.waitForText("#ds-status", "read from the device again"));
    QCOMPARE(page.evaluate("document.getElementById('ds-pollingRate').value"), QJsonValue("1000"));
    QCOMPARE(page.evaluate("document.getElementById('ds-button-0').value"), QJsonValue("default"));
    QCOMPARE(p.text("#ds-changes"), QString());
    // The mouse's memory at 0x1000 is still blank: Revert wrote nothing.
    QCOMPARE(memory(kMouse, "0x1000", 16), QByteArray(16, '\0'));
}

void DeviceSettingsTest::invalidValueOnTheDeviceIsShownAsItsDefault() {
    startClient();
    Person p = person();
    DevToolsClient& page = m_client->page();
    // 100 Hz is no polling rate of the keyboard.
    const QJsonObject written = m_client->ask({{"funcname", "writeDevicesProp"},
                                               {"HardwareID", kKeyboard},
                                               {"DevicePath", ""},
                                               {"PARAMSIZE", 2},
                                               {"PARAMID", 2},
                                               {"PARAMDATA", "0x00,0x64"}});
    QCOMPARE(written.value("state").toString(), QStringLiteral("success"));
    QVERIFY(showDevice(kKeyboard, ".keyboard-picture"));
    // The one invalid setting is shown as its default, 1000, and counts as a change, so Apply
    // writes that default.
    QVERIFY2(p.waitForText("#ds-status", "^The device held no valid value for 1 settings"),
             qPrintable(p.text("#ds-status")));
    QCOMPARE(page.evaluate("document.getElementById('ds-pollingRate').value"), QJsonValue("1000"));
    QVERIFY(page.evaluate("document.querySelector('[data-setting=pollingRate]')"
                          ".classList.contains('is-changed')")
                .toBool());
    ACT(p.click("#ds-apply"));
    QVERIFY(p.waitForText("#ds-status", "written to the device"));
    // 03e8 is the 1000 the control showed, now on the device.
    QCOMPARE(property(kKeyboard, "2"), QStringLiteral("03e8"));
}

void DeviceSettingsTest::restoreDefaultsAsksAndWritesThem() {
    startClient();
    Person p = person();
    DevToolsClient& page = m_client->page();
    QVERIFY(showDevice(kMouse, ".ds-dpi"));
    // A non-default effect is applied first, so the later default write visibly changes these
    // bytes.
    QVERIFY(choose("ds-effect", "wave"));
    ACT(p.click("#ds-apply"));
    QVERIFY(p.waitForText("#ds-status", "written to the device"));
    QCOMPARE(memory(kMouse, "0x1000", 4).toHex(' '), QByteArray("00 00 02 00"));

    // The first press only asks: the confirmation opens with the focus on No.
    ACT(p.click("#ds-defaults"));
    QVERIFY(
        page.waitFor("!document.getElementById('ds-defaults-confirm').hidden && "
                     "document.activeElement.id === 'ds-defaults-no'"));
    QCOMPARE(p.text("#ds-defaults-question"),
             QStringLiteral("Write the default settings to Korvanite M1? Its key map, lighting "
                            "and other settings are replaced."));
    // Declining writes nothing; the bytes still hold the wave effect.
    ACT(p.click("#ds-defaults-no"));
    QCOMPARE(memory(kMouse, "0x1000", 4).toHex(' '), QByteArray("00 00 02 00"));

    ACT(p.click("#ds-defaults"));
    ACT(p.click("#ds-defaults-yes"));
    QVERIFY2(p.waitForText("#ds-status", "^The default settings were written\\.$"),
             qPrintable(p.text("#ds-status")));
    // Every default is written out, also where the device held none.
    QCOMPARE(memory(kMouse, "0x1000", 4).toHex(' '), QByteArray("e8 03 00 00"));
    QCOMPARE(memory(kMouse, kDpiStages, 12).toHex(' '),
             QByteArray("04 02 90 01 20 03 40 06 80 0c 00 00"));
    QCOMPARE(property(kMouse, "1"), QStringLiteral("01"));
    QCOMPARE(property(kMouse, "3"), QStringLiteral("0080ff80"));
    // After writing, the page shows the default effect again.
    QCOMPARE(page.evaluate("document.getElementById('ds-effect').value"), QJsonValue("static"));
}

// --- failures -------------------------------------------------------------------------------

void DeviceSettingsTest::refusedWriteIsSaidInWords() {
    // Named with the process ID so test processes running at once use different config files.
    const QString config = QDir::temp().filePath(
        QStringLiteral("zelk-ds-%1.json").arg(QCoreApplication::applicationPid()));
    QVERIFY(writeFile(config, kOneEventConfig));
    ClientAppDir::Options options;
    // The simulator starts from kOneEventConfig, with one device-change callback per change.
    options.simConfigFile = config;
    startClient(builtClientAppDir(options));
    QFile::remove(config);
    Person p = person();
    QVERIFY(showDevice(kKeyboard, ".keyboard-picture"));
    // The client acts on this callback; the one the unplugging raises goes unheard.
    const int before = m_client->eventCount();
    // Raises a device-change event; the wait below makes sure the client handled it, so the
    // callback from the detach further down is the one that goes unheard.
    QCOMPARE(m_client->dir().runDcsim({"event", "0x0001"}).exitCode, 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_client->events(before).join('\n').contains("devicesChanged"), 10000);
    // Shown again after the event, before the change is staged.
    QVERIFY(showDevice(kKeyboard, ".keyboard-picture"));

    ACT(p.click(".ds-key[data-index='0']"));
    QVERIFY(choose("ds-key-action", "none"));
    // Detached without the page hearing of it, so Apply writes to a keyboard the page still lists
    // and the write is refused.
    QCOMPARE(m_client->dir().runDcsim({"detach", kKeyboard}).exitCode, 0);
    ACT(p.click("#ds-apply"));
    QVERIFY2(p.waitForText("#ds-status", "^The keyboard refused the new key map\\.$"),
             qPrintable(p.text("#ds-status")));
    // The change stays staged, to be applied once the keyboard is back.
    QCOMPARE(p.text("#ds-changes"), QStringLiteral("Changes not applied: 1."));
}

void DeviceSettingsTest::deviceWithoutDescriptionKeepsTheRawView() {
    startClient();
    DevToolsClient& page = m_client->page();
    // A device of its own whose DeviceID matches no shipped description.
    const QString device = m_client->dir().rootPath() + QStringLiteral("/other-device.json");
    QVERIFY(writeFile(device, R"({"DeviceID": "OTHER-9", "HardwareID": "HID\\Vid_1234&Pid_0009",
                                  "properties": {"1": "05", "2": "0a 0b"}})"));
    QCOMPARE(m_client->dir().runDcsim({"attach", device}).exitCode, 0);
    // Ready once the raw property table shows property 2.
    QVERIFY(
        showDevice(QStringLiteral("HID\\Vid_1234&Pid_0009"), "#props-rows tr[data-prop-id='2']"));
    // No settings section and no controls for this device, while closest('[hidden]') finding
    // nothing shows the raw memory form has no hidden ancestor.
    QVERIFY(page.evaluate("document.getElementById('device-settings').hidden").toBool());
    QCOMPARE(page.evaluate("document.getElementById('ds-controls').children.length").toInt(), 0);
    QVERIFY(!page.evaluate("document.getElementById('mem-form').closest('[hidden]')").toBool());

    // Back on a described device, its settings come back.
    QVERIFY(showDevice(kKeyboard, ".keyboard-picture"));
    // Back on the keyboard the settings section is shown again.
    QVERIFY(!page.evaluate("document.getElementById('device-settings').hidden").toBool());
}

void DeviceSettingsTest::brokenDescriptionIsRefusedAndTheOtherDeviceWorks_data() {
    // file holds "old|new", a text replacement in KRV-M1.js; an empty file makes the test replace
    // the default stage list with [50, 800].
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    // A message starting with ^ is already a pattern; the others are matched as plain text
    // anywhere in the status.
    QTest::newRow("stage outside the range")
        << QByteArray()
        << "The description KRV-M1.js was not used: settings.dpiStages.default is out of range.";
    QTest::newRow("region beyond its size")
        << QByteArray("size\": 12, \"name\": \"dpi\"|size\": 8, \"name\": \"dpi\"")
        << "The description KRV-M1.js was not used: settings.dpiStages.offset is out of range.";
    // Doubling the brace keeps the file from loading as a module.
    QTest::newRow("not a module")
        << QByteArray("export default {|export default {{")
        << "^The description KRV-M1.js was not used: it could not be loaded";
    QTest::newRow("another device's description")
        << QByteArray("\"deviceId\": \"KRV-M1\"|\"deviceId\": \"KRV-K1\"")
        << "The description KRV-M1.js was not used: deviceId is not valid.";
}

void DeviceSettingsTest::brokenDescriptionIsRefusedAndTheOtherDeviceWorks() {
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    auto dir = builtClientAppDir();
    // The copy in the app dir is edited before the client starts, so the client loads the broken
    // description.
    const QString path = dir->path() + QStringLiteral("/view/devices/KRV-M1.js");
    QByteArray description = readFile(path);
    if (file.isEmpty()) {
        description.replace("[400, 800, 1600, 3200]", "[50, 800]");
    } else {
        const QList<QByteArray> edit = file.split('|');
        // The edit must find its text, or the row would test an unchanged description.
        QVERIFY(description.contains(edit.at(0)));
        description.replace(edit.at(0), edit.at(1));
    }
    QVERIFY(writeFile(path, description));
    startClient(std::move(dir));
    Person p = person();
    DevToolsClient& page = m_client->page();

    // The section still opens for the mouse, to show the refusal.
    QVERIFY(showDevice(kMouse, "#device-settings:not([hidden])"));
    QVERIFY2(p.waitForText("#ds-status",
                           message.startsWith('^') ? message : QRegularExpression::escape(message)),
             qPrintable(p.text("#ds-status")));
    QCOMPARE(page.evaluate("document.getElementById('ds-controls').children.length").toInt(), 0);
    // The raw editors still serve the mouse.
    QVERIFY(page.waitFor("document.querySelectorAll('#props-rows tr').length === 4"));

    QVERIFY(showDevice(kKeyboard, ".keyboard-picture"));
    // The keyboard's description is untouched, so its status is empty and Apply works as usual.
    QCOMPARE(p.text("#ds-status"), QString());
    QVERIFY(choose("ds-effect", "breathing"));
    ACT(p.click("#ds-apply"));
    QVERIFY(p.waitForText("#ds-status", "written to the device"));
    // The breathing effect, as one byte at 0x1000.
    QCOMPARE(memory(kKeyboard, "0x1000", 1).toHex(), QByteArray("01"));
}

// --- backups ------------------------------------------------------------------------------

bool DeviceSettingsTest::writeMemory(const QString& hardwareId, const QString& address,
                                     const QByteArray& hex) {
    // fromHex skips the spaces, so "02 011e0000 021e0000" gives nine bytes; PARAMSIZE is that
    // count.
    const QByteArray bytes = QByteArray::fromHex(hex);
    QStringList list;
    for (const char b : bytes) {
        // Cast to unsigned so each byte prints as two hex digits, e.g. 0xff rather than a negative
        // number.
        list << QStringLiteral("0x%1").arg(static_cast<unsigned char>(b), 2, 16, QLatin1Char('0'));
    }
    return m_client
               ->ask({{"funcname", "writeByAddr"},
                      {"HardwareID", hardwareId},
                      {"DevicePath", ""},
                      {"PARAMSIZE", int(bytes.size())},
                      {"PARAMADDRESS", address},
                      {"PARAMDATA", list.join(',')}})
               .value("state")
               .toString() == QLatin1String("success");
}

QJsonObject DeviceSettingsTest::simSettings(const QString& hardwareId) {
    // The settings the simulator decodes from its state, such as effect, activeProfile and keyMap.
    return simDevice(m_client->dir(), hardwareId).value("settings").toObject();
}

bool DeviceSettingsTest::chooseBackup(const QString& path) {
    Person p = person();
    QString error;
    // Restore opens a file chooser titled Open; chooseInFileDialog picks path there, and its error
    // text is logged before returning false.
    if (!p.click("#ds-restore")) {
        return false;
    }
    if (!chooseInFileDialog(QStringLiteral("Open"), path, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    return true;
}

void DeviceSettingsTest::backupIsRestored() {
    startClient();
    Person p = person();
    DevToolsClient& page = m_client->page();
    // Removed with its files when the test returns.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A macro in the first slot, as the Macros page writes one.
    QVERIFY(writeMemory(kKeyboard, kMacroSlot1, "02 011e0000 021e0000"));
    QVERIFY(showDevice(kKeyboard, ".keyboard-picture"));
    // The effect and Esc's action are applied so that the backup holds values other than blank.
    QVERIFY(choose("ds-effect", "breathing"));
    ACT(p.click(".ds-key[data-index='0']"));
    QVERIFY(choose("ds-key-action", "none"));
    ACT(p.click("#ds-apply"));
    QVERIFY(p.waitForText("#ds-status", "written to the device"));

    const QString backup = folder.filePath(QStringLiteral("keyboard.json"));
    // Backup opens a Save File chooser; the file only appears once the page writes it, so its size
    // is polled for up to 10 seconds.
    ACT(p.click("#ds-backup"));
    QString error;
    QVERIFY2(chooseInFileDialog(QStringLiteral("Save File"), backup, &error), qPrintable(error));
    QVERIFY2(p.waitForText("#ds-status", "^Choose where to save the backup of "),
             qPrintable(p.text("#ds-status")));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(backup).size() > 0, 10000);
    const QJsonObject document = QJsonDocument::fromJson(readFile(backup)).object();
    QCOMPARE(document.value("deviceId").toString(), QStringLiteral("KRV-K1"));
    QCOMPARE(document.value("descriptionVersion").toInt(), 1);
    const QJsonObject regions = document.value("regions").toObject();
    // Every profile's key map and every macro slot, each with its bytes.
    for (const char* region : {"keyMap#1", "keyMap#2", "keyMap#3", "macro#1", "macro#16",
                               "lightingEffect", "activeProfile", "model"}) {
        QVERIFY2(regions.contains(QLatin1String(region)), region);
    }
    // Regions are space-separated hex; macro#1 begins with the nine bytes written above, then zero
    // padding.
    QVERIFY(regions.value("macro#1").toString().startsWith("02 01 1e 00 00 02 1e 00 00 00"));
    // Esc is key index 0, so its "none" action fills the map's first two bytes.
    QVERIFY(regions.value("keyMap#1").toString().startsWith("ff 00 00 00"));

    // Changed on the page and by another program: the backup puts all of it back.
    QVERIFY(choose("ds-effect", "wave"));
    ACT(p.click(".ds-key[data-index='0']"));
    QVERIFY(choose("ds-key-action", "default"));
    QVERIFY(choose("ds-activeProfile", "2"));
    ACT(p.click("#ds-apply"));
    QVERIFY(p.waitForText("#ds-status", "written to the device"));
    // Slot 1 cleared by another writer, behind the page's back.
    QVERIFY(writeMemory(kKeyboard, kMacroSlot1, "00 00000000 00000000"));
    // The simulator holds the changed effect before the restore.
    QCOMPARE(simSettings(kKeyboard).value("effect").toString(), QStringLiteral("wave"));

    // Noted before Restore is chosen, so any write made before the answer would show up below.
    QVERIFY(noteWrites());
    QVERIFY(chooseBackup(backup));
    // The confirmation opens with the focus on No, as for Restore defaults.
    QVERIFY(
        page.waitFor("!document.getElementById('ds-restore-confirm').hidden && "
                     "document.activeElement.id === 'ds-restore-no'"));
    QVERIFY(p.screenshot("device-settings-restore"));
    QVERIFY2(p.text("#ds-restore-question")
                 .startsWith("Write the settings and macros from "
                             "keyboard.json to "),
             qPrintable(p.text("#ds-restore-question")));
    // Nothing is written before the answer.
    QCOMPARE(notedWrites(), QStringList());
    ACT(p.click("#ds-restore-yes"));
    QVERIFY2(p.waitForText("#ds-status",
                           "^The backup keyboard\\.json was written to the "
                           "device\\.$"),
             qPrintable(p.text("#ds-status")));
    const QJsonObject settings = simSettings(kKeyboard);
    QCOMPARE(settings.value("effect").toString(), QStringLiteral("breathing"));
    QCOMPARE(settings.value("activeProfile").toInt(), 1);
    // Only Esc differs from the default key map after the restore.
    QCOMPARE(settings.value("keyMap").toObject(), (QJsonObject{{"Esc", "off"}}));
    QCOMPARE(memory(kKeyboard, kMacroSlot1, 9).toHex(' '),
             QByteArray("02 01 1e 00 00 02 1e 00 00"));
    // Region by region, never the read-only model name.
    const QStringList writes = notedWrites();
    QVERIFY(writes.contains("writeByAddr 0x2000 148"));
    QVERIFY(writes.contains("writeByAddr 0x8000 256"));
    // Property 16 is the model name, six bytes in the config; a restore leaves it out.
    QVERIFY(!writes.contains("writeDevicesProp 16 6"));
    // The page shows what the device holds again.
    QCOMPARE(page.evaluate("document.getElementById('ds-effect').value"), QJsonValue("breathing"));
    QCOMPARE(page.evaluate("document.getElementById('ds-activeProfile').value"), QJsonValue("1"));
    QCOMPARE(p.text("#ds-changes"), QString());
}

void DeviceSettingsTest::backupThatDoesNotFitIsRefused_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("fault");
    // head leaves the object open, so each row adds its own deviceId, descriptionVersion and
    // regions.
    const QByteArray head = R"({"backup": "zelk device configuration", "format": 1, )";
    QTest::newRow("another product")
        << head + R"("deviceId": "KRV-M1", "descriptionVersion": 1, "regions": {}})"
        << "it is a backup of KRV-M1, not of KRV-K1.";
    // A cut-off document, not valid JSON.
    QTest::newRow("not JSON") << QByteArray("{\"backup\": ") << "it is not a JSON document.";
    QTest::newRow("some other JSON")
        << QByteArray(R"({"deviceId": "KRV-K1"})") << "it is not a backup of device settings.";
    QTest::newRow("another version of the description")
        << head + R"("deviceId": "KRV-K1", "descriptionVersion": 2, "regions": {}})"
        << "it was made with version 2 of the device description; this one is version 1.";
    QTest::newRow("a region of the wrong size")
        << head + R"("deviceId": "KRV-K1", "descriptionVersion": 1, )"
                  R"("regions": {"macro#1": "00 00"}})"
        << "macro#1 in it does not hold the right number of bytes.";
    QTest::newRow("a region the device does not have")
        << head + R"("deviceId": "KRV-K1", "descriptionVersion": 1, )"
                  R"("regions": {"dpiStages": "00"}})"
        << "it holds dpiStages, which this device does not have.";
    // With no regions at all, the fault names macro#1.
    QTest::newRow("regions missing")
        << head + R"("deviceId": "KRV-K1", "descriptionVersion": 1, "regions": {}})"
        << "macro#1 is missing from it.";
}

void DeviceSettingsTest::backupThatDoesNotFitIsRefused() {
    QFETCH(QByteArray, content);
    QFETCH(QString, fault);
    startClient();
    Person p = person();
    DevToolsClient& page = m_client->page();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("backup.json"));
    QVERIFY(writeFile(file, content));
    QVERIFY(showDevice(kKeyboard, ".keyboard-picture"));
    // The simulator's state before, to show afterwards that neither the memory, through its hash,
    // nor the properties changed.
    const QJsonObject before = simDevice(m_client->dir(), kKeyboard);

    QVERIFY(noteWrites());
    QVERIFY(chooseBackup(file));
    // Anchored at both ends: the status is exactly the file name, the refusal and the row's fault.
    QVERIFY2(
        p.waitForText("#ds-status",
                      "^" +
                          QRegularExpression::escape(
                              "backup.json was not restored and nothing was written: " + fault) +
                          "$"),
        qPrintable(p.text("#ds-status")));
    // The confirmation never opened.
    QVERIFY(page.evaluate("document.getElementById('ds-restore-confirm').hidden").toBool());
    QCOMPARE(notedWrites(), QStringList());
    const QJsonObject after = simDevice(m_client->dir(), kKeyboard);
    QCOMPARE(after.value("memorySha256"), before.value("memorySha256"));
    QCOMPARE(after.value("properties"), before.value("properties"));
}

void DeviceSettingsTest::restoreRefusedHalfWayIsSaidInWords() {
    const QString config = QDir::temp().filePath(
        QStringLiteral("zelk-ds-%1.json").arg(QCoreApplication::applicationPid()));
    QVERIFY(writeFile(config, kOneEventConfig));
    ClientAppDir::Options options;
    options.simConfigFile = config;
    startClient(builtClientAppDir(options));
    QFile::remove(config);
    Person p = person();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("keyboard.json"));
    // A complete blank backup that passes the file checks, so the refusal can only come from the
    // device.
    QVERIFY(writeFile(file, keyboardBackup()));
    QVERIFY(showDevice(kKeyboard, ".keyboard-picture"));
    // The client acts on this callback; the one the unplugging raises goes unheard.
    const int before = m_client->eventCount();
    QCOMPARE(m_client->dir().runDcsim({"event", "0x0001"}).exitCode, 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_client->events(before).join('\n').contains("devicesChanged"), 10000);
    QVERIFY(showDevice(kKeyboard, ".keyboard-picture"));

    QVERIFY(chooseBackup(file));
    QVERIFY(m_client->page().waitFor("!document.getElementById('ds-restore-confirm').hidden"));
    // Detached after the confirmation opens and before Yes, so the restore starts and the first
    // write is refused.
    QCOMPARE(m_client->dir().runDcsim({"detach", kKeyboard}).exitCode, 0);
    ACT(p.click("#ds-restore-yes"));
    // Macro slots are written first, so the refusal names a macro and no later region is written.
    QVERIFY2(p.waitForText("#ds-status",
                           "^The keyboard refused the new macro\\. The rest of the "
                           "backup was not written"),
             qPrintable(p.text("#ds-status")));
}

// --- macros on keys -------------------------------------------------------------------------

void DeviceSettingsTest::recordedMacroOnAKeyIsPlayed() {
    startClient();
    Person p = person();
    DevToolsClient& page = m_client->page();
    // Slot 1 holds a macro no key plays: it is not free, and stays as it is.
    QVERIFY(writeMemory(kKeyboard, kMacroSlot1, "02 01100000 02100000"));

    // The macro is recorded on the Macros page of the same client.
    ACT(p.click("#tab-macros"));
    ACT(p.click("#macro-record"));
    QVERIFY(p.waitForText("#macro-status", "^Recording"));
    // xdotool focuses the client window by its title, so the typed keys reach the page that
    // records them.
    const ToolResult focused = xdotool(
        {"search", "--sync", "--onlyvisible", "--name", kWindowTitle, "windowfocus", "--sync"});
    QVERIFY2(focused.exitCode == 0, qPrintable(describe(focused)));
    // a then b, 30 ms apart, typed as real key events.
    const ToolResult typed = xdotool({"key", "--delay", "30", "a", "b"});
    QVERIFY2(typed.exitCode == 0, qPrintable(describe(typed)));
    // At least seven steps: the four key events and the three delays between them.
    QVERIFY(page.waitFor("document.querySelectorAll('#macro-steps li').length >= 7"));
    ACT(p.click("#macro-record"));
    QVERIFY(p.waitForText("#macro-status", "^Recording stopped"));

    ACT(p.click("#tab-devices"));
    QVERIFY(showDevice(kKeyboard, ".keyboard-picture"));
    const int q = keyIndex("Q");
    // Q is selected so its action list is the one given the macro.
    ACT(p.click(QStringLiteral(".ds-key[data-index='%1']").arg(q)));
    // The slot already holding a macro is offered as well.
    QVERIFY(page.evaluate("Array.from(document.getElementById('ds-key-action').options)"
                          ".some(o => o.value === 'macro:1')")
                .toBool());
    // pickOption, because the arrow keys would choose every option passed; choosing the recording
    // turns into a free slot, 2 here, as slot 1 is taken.
    QVERIFY(pickOption("ds-key-action", "macro:new"));
    QVERIFY(page.waitFor("document.getElementById('ds-key-action').value === 'macro:2'"));
    // The slot's steps in words, delays aside.
    QCOMPARE(page.evaluate("Array.from(document.querySelectorAll('#ds-macro-steps li'))"
                           ".filter(li => li.dataset.kind !== 'delay')"
                           ".map(li => li.textContent).join(', ')")
                 .toString(),
             QStringLiteral("A down, A up, B down, B up"));
    QCOMPARE(page.evaluate(QStringLiteral("document.querySelector(\".ds-key[data-index='%1']\")"
                                          ".getAttribute('aria-label')")
                               .arg(q))
                 .toString(),
             QStringLiteral("Q: Macro in slot 2"));
    QVERIFY(p.screenshot("device-settings-macro"));

    QVERIFY(noteWrites());
    ACT(p.click("#ds-apply"));
    QVERIFY2(p.waitForText("#ds-status", "^The changes were written to the device\\.$"),
             qPrintable(p.text("#ds-status")));
    // The macro before the key that plays it.
    QCOMPARE(notedWrites(), (QStringList{"writeByAddr 0x8100 256", "writeByAddr 0x2000 148"}));
    // Slot 1 keeps the macro written at the start.
    QCOMPARE(memory(kKeyboard, kMacroSlot1, 9).toHex(' '),
             QByteArray("02 01 10 00 00 02 10 00 00"));
    // Only the first five bytes of slot 2 are compared.
    const QByteArray slot = memory(kKeyboard, kMacroSlot2, 5);
    QCOMPARE(slot.toHex(' '), QByteArray("07 01 1e 00 00"));
    // Q's entry names slot 2 in the same form as fe01 names slot 1 in the device model test.
    QCOMPARE(memory(kKeyboard, kKeyMapProfile1, kKeyMapSize).mid(q * 2, 2).toHex(),
             QByteArray("fe02"));

    // Events from here on are the ones the key press causes.
    const int before = m_client->eventCount();
    const ToolResult pressed = m_client->dir().runDcsim({"key", "KRV-K1", "Q"});
    QVERIFY2(pressed.exitCode == 0, qPrintable(describe(pressed)));
    // One report per key event of the macro, press and release alternating, each release all zero.
    const QStringList expected{"0000040000000000", "0000000000000000", "0000050000000000",
                               "0000000000000000"};
    QStringList reports;
    // Takes the first run of 16 hex digits in each onDeviceData event, lower-cased for the
    // comparison.
    const QRegularExpression hex(QStringLiteral("[0-9a-fA-F]{16}"));
    // The lambda gathers the reports again on each retry and stops once at least four arrived; the
    // exact QCOMPARE after it then rejects any extra report.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            reports.clear();
            for (const QString& event : m_client->events(before)) {
                if (event.startsWith(QLatin1String("onDeviceData"))) {
                    reports << hex.match(event).captured().toLower();
                }
            }
            return reports.size() >= expected.size();
        }(),
        10000);
    QCOMPARE(reports, expected);
}

void DeviceSettingsTest::macroWithoutRecordingIsRefused() {
    startClient();
    Person p = person();
    DevToolsClient& page = m_client->page();
    QVERIFY(showDevice(kKeyboard, ".keyboard-picture"));
    ACT(p.click(".ds-key[data-index='0']"));
    // This client has recorded nothing, so choosing a new macro has no recording to use.
    QVERIFY(pickOption("ds-key-action", "macro:new"));
    QVERIFY2(p.waitForText("#ds-status",
                           "^There is no recording: record a macro on the Macros "
                           "page first\\.$"),
             qPrintable(p.text("#ds-status")));
    // The list falls back to default and nothing is staged.
    QCOMPARE(page.evaluate("document.getElementById('ds-key-action').value"),
             QJsonValue("default"));
    QCOMPARE(p.text("#ds-changes"), QString());
}

QTEST_MAIN(DeviceSettingsTest)
#include "tst_devicesettings.moc"
