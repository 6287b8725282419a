// The simulator acting on the device descriptions: keys pressed with `dcsim key` report what the
// keyboard's current key map gives, and `dcsim state` shows the settings decoded. The built
// libdc.so is loaded as the client loads it, with its descriptions taken from a copy of
// view/devices (DC_SIM_DEVICES) that the cases may break. Every case starts from the
// configuration and intact descriptions (`dcsim reset`).

#include "CallbackRecorder.h"
#include "DcApi.h"
#include "ToolRun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <vector>

namespace {

// Exercises the dcsim tool against the loaded library by driving simulated devices and checking
// the 8-byte reports they deliver. initTestCase loads the library once with environment variables
// that point the library and every dcsim child at one temporary directory. init runs before each
// case and puts back the descriptions, resets the simulator, registers onDeviceData for the
// keyboard and empties the global recorder. Each case then writes memory or properties through
// DcApi, runs dcsim as a separate process, and compares what the recorder caught or what `dcsim
// state` printed.
const char16_t kKeyboard[] = u"HID\\Vid_04d9&Pid_a0f1";
const char16_t kMouse[] = u"HID\\Vid_04d9&Pid_a0f2";
// The QString twins of the char16_t ids are what dcsim takes as a device argument and what
// deviceState matches against HardwareID.
const QString kKeyboardId = QStringLiteral("HID\\Vid_04d9&Pid_a0f1");
const QString kMouseId = QStringLiteral("HID\\Vid_04d9&Pid_a0f2");
// Profile n's key map starts at kKeyMapAddress + (n - 1) * kKeyMapStride, so profile 2 is at
// 0x2100 and profile 3 at 0x2200.
constexpr int kKeyMapAddress = 0x2000;
constexpr int kKeyMapStride = 0x100;
// Each key takes a two-byte entry at byte 2 * keyIndex(label), in layout order.
constexpr int kKeyMapSize = 148;  // 74 keys
// Five two-byte button entries; the mouse's "back" button is entry 3, at bytes 6 and 7.
constexpr int kButtonMapSize = 10;
// Macro slot n begins at kMacroAddress + (n - 1) * kMacroSlotSize, so slot 16 is at 0x8f00.
constexpr int kMacroAddress = 0x8000;
constexpr int kMacroSlotSize = 256;

// Property 1 holds the active profile and property 2 the polling rate as two big-endian bytes (03
// e8 is 1000). The third device has no properties and no description file.
const char kTestConfig[] = R"({
    "devices": [
        {"DeviceID": "KRV-K1", "Version": "1.0.0", "SN": "K1TEST000001", "MASK": "01",
         "DevicePath": "/dev/hidraw-test0", "HardwareID": "HID\\Vid_04d9&Pid_a0f1",
         "properties": {"1": "01", "2": "03 e8", "3": "ff 00 00 80", "16": "4b 52 56 2d 4b 31"}},
        {"DeviceID": "KRV-M1", "Version": "1.0.0", "SN": "M1TEST000001", "MASK": "01",
         "DevicePath": "/dev/hidraw-test1", "HardwareID": "HID\\Vid_04d9&Pid_a0f2",
         "properties": {"1": "01", "2": "20 03", "3": "00 80 ff 80", "16": "4b 52 56 2d 4d 31"}},
        {"DeviceID": "OTHER-1", "HardwareID": "HID\\Vid_04d9&Pid_a0f3",
         "DevicePath": "/dev/hidraw-test2"}
    ]
})";

// These are globals because onDeviceData is a plain function pointer with no context, and every
// case shares one loaded library.
DcApi dc;
CallbackRecorder<int, QByteArray> recorder;

// Only the first 8 bytes behind *data are kept, since every report compared here is 8 bytes long.
int onDeviceData(const unsigned char* const* data, void*) {
    recorder.addReport(QByteArray(reinterpret_cast<const char*>(*data), 8));
    return 1;
}

std::vector<QByteArray> reports() {
    return recorder.reports();
}

// Turns expected hex strings into bytes so comparisons are byte for byte. fromHex skips non-hex
// characters, so spaced strings work.
std::vector<QByteArray> hexList(const QStringList& hex) {
    std::vector<QByteArray> bytes;
    for (const QString& item : hex) {
        bytes.push_back(QByteArray::fromHex(item.toLatin1()));
    }
    return bytes;
}

ToolResult dcsim(const QStringList& arguments) {
    return runTool(QStringLiteral(DCSIM_PATH), arguments);
}

// The library takes the callback through a pointer to a function-pointer variable. A failed
// QCOMPARE here returns only from this helper, and the calling case carries on.
void registerData(const char16_t* hardwareId, const char16_t* path) {
    DeviceDataCallback cell = &onDeviceData;
    QCOMPARE(dc.onDeviceData(hardwareId, path, kDeviceCallMagic, &cell), 0);
}

// bytes is taken by value so data() gives a writable buffer for the non-const pointer the API
// wants. The result is 0 on success.
int writeMemory(const char16_t* hardwareId, int address, QByteArray bytes) {
    return dc.write(hardwareId, u"", kDeviceCallMagic,
                    reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                    address);
}

int writeProperty(const char16_t* hardwareId, int property, QByteArray bytes) {
    return dc.writeProp(hardwareId, u"", kDeviceCallMagic,
                        reinterpret_cast<unsigned char*>(bytes.data()),
                        static_cast<int>(bytes.size()), property);
}

// The JSON object a description file exports.
QJsonObject exported(const QString& path) {
    QFile file(path);
    // An unreadable file yields an empty object, so keyIndex then finds no key and returns -1.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray text = file.readAll();
    // Parsing starts just past "export default" and stops at the last ';'. Anything outside that
    // span must not be needed for the JSON to parse, and malformed text gives an empty object.
    const qsizetype start = text.indexOf("export default") + qsizetype(strlen("export default"));
    return QJsonDocument::fromJson(text.mid(start, text.lastIndexOf(';') - start)).object();
}

}  // namespace

// Each private slot is one case, and a slot ending in _data supplies the rows the slot of the same
// name fetches. Qt Test calls initTestCase once before all cases and init before every case.
class DcSimKeysTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void defaultMapSendsTheKeysOwnCode_data();
    void defaultMapSendsTheKeysOwnCode();
    void keyMapEntryDecidesTheReport_data();
    void keyMapEntryDecidesTheReport();
    void activeProfileSwitchesTheKeyMap();
    void heldKeysShareOneReport();
    void releaseUndoesWhatThePressSent();
    void mouseButtonsFollowTheButtonMap();
    void macroKeyPlaysItsSlot_data();
    void macroKeyPlaysItsSlot();
    void keyRefusals_data();
    void keyRefusals();
    void textRequestTakesKeysWithSpaces();

    void stateDecodesSettings();
    void stateShowsDefaultsForBlankAndInvalidBytes();
    void brokenDescriptionIsReported_data();
    void brokenDescriptionIsReported();

private:
    // Runs `dcsim state` and returns the entry whose HardwareID matches. It returns an empty
    // object if there is no match or the output is not JSON, so later lookups give undefined
    // values.
    QJsonObject deviceState(const QString& hardwareId);
    QString descriptionsDir() const { return m_dir.filePath(QStringLiteral("devices")); }
    // The key map entry of the keyboard's key with this label, in a blank map.
    int keyIndex(const QString& label);
    void copyDescriptions();

    // Holds the config, state file, socket and description copies shared by every case and every
    // dcsim run.
    QTemporaryDir m_dir;
};

QJsonObject DcSimKeysTest::deviceState(const QString& hardwareId) {
    const ToolResult result = dcsim({QStringLiteral("state")});
    const QJsonObject state = QJsonDocument::fromJson(result.out.toUtf8()).object();
    for (const QJsonValue& device : state.value(QStringLiteral("devices")).toArray()) {
        if (device.toObject().value(QStringLiteral("HardwareID")).toString() == hardwareId) {
            return device.toObject();
        }
    }
    return {};
}

// Walks the layout rows in order, counting every key, and returns the running count at the first
// exact label match. For example, if row one has 3 keys and A is second in row two, A's index is 4
// and its entry is at bytes 8 and 9. The match is case sensitive, unlike dcsim's own label lookup.
int DcSimKeysTest::keyIndex(const QString& label) {
    const QJsonObject keyboard =
        exported(QDir(descriptionsDir()).filePath(QStringLiteral("KRV-K1.js")));
    int index = 0;
    for (const QJsonValue& row : keyboard.value(QStringLiteral("layout"))
                                     .toObject()
                                     .value(QStringLiteral("rows"))
                                     .toArray()) {
        for (const QJsonValue& key : row.toArray()) {
            if (key.toObject().value(QStringLiteral("label")).toString() == label) {
                return index;
            }
            ++index;
        }
    }
    return -1;
}

void DcSimKeysTest::copyDescriptions() {
    // QFile::copy refuses to overwrite, so the old copies, including ones a case broke, are
    // removed first.
    QDir(descriptionsDir()).removeRecursively();
    QVERIFY(QDir().mkpath(descriptionsDir()));
    const QDir source(QStringLiteral(DEVICES_SOURCE_DIR));
    for (const QString& name :
         {QStringLiteral("index.js"), QStringLiteral("KRV-K1.js"), QStringLiteral("KRV-M1.js")}) {
        QVERIFY(QFile::copy(source.filePath(name), QDir(descriptionsDir()).filePath(name)));
    }
}

void DcSimKeysTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    // The library writes its state file at process exit, after this object is gone.
    m_dir.setAutoRemove(false);
    QFile config(m_dir.filePath(QStringLiteral("dc-sim.json")));
    QVERIFY(config.open(QIODevice::WriteOnly) && config.write(kTestConfig) > 0);
    config.close();
    copyDescriptions();
    // These are set before the library loads and before any dcsim run, so the library in this
    // process and each child tool use the same files.
    qputenv("DC_SIM_CONFIG", QFile::encodeName(config.fileName()));
    qputenv("DC_SIM_STATE", QFile::encodeName(m_dir.filePath(QStringLiteral("state.json"))));
    qputenv("DC_SIM_SOCKET", QFile::encodeName(m_dir.filePath(QStringLiteral("sim.sock"))));
    qputenv("DC_SIM_DEVICES", QFile::encodeName(descriptionsDir()));
    QString error;
    QVERIFY2(dc.load(QStringLiteral(DC_LIBRARY_PATH), &error), qPrintable(error));
    // 0 here shows the keyboard from the written config is known to the library.
    QCOMPARE(dc.deviceExist(kKeyboard), 0);
}

void DcSimKeysTest::init() {
    // Descriptions are restored before the reset so the reset picks up intact files.
    copyDescriptions();
    const ToolResult result = dcsim({QStringLiteral("reset")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    // The callback is registered after the reset and the recorder is cleared last, so only the
    // case's own reports are compared.
    registerData(kKeyboard, u"/dev/hidraw-test0");
    recorder.clear();
}

void DcSimKeysTest::defaultMapSendsTheKeysOwnCode_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("pressed");
    // A report puts modifier bits in byte 0, a page in byte 1 (00 for keys, as here) and codes
    // from byte 2 on.
    QTest::newRow("letter by label") << "A"
                                     << "0000040000000000";
    QTest::newRow("label in other case") << "caps lock"
                                         << "0000390000000000";
    // A bare "1" is taken as the label of the 1 key (usage 0x1e), not as usage 1.
    QTest::newRow("digit label, not usage 1") << "1"
                                              << "00001e0000000000";
    QTest::newRow("hex usage") << "0x29"
                               << "0000290000000000";
    // Decimal 58 is usage 0x3a.
    QTest::newRow("decimal usage") << "58"
                                   << "00003a0000000000";
    // Shift is sent as modifier bit 0x02 in byte 0, with no usage in byte 2.
    QTest::newRow("modifier as its bit") << "Shift"
                                         << "0200000000000000";
}

// With no motion argument the key is tapped, giving a press report and then an all-zero one.
void DcSimKeysTest::defaultMapSendsTheKeysOwnCode() {
    QFETCH(QString, key);
    QFETCH(QString, pressed);
    const ToolResult result = dcsim({QStringLiteral("key"), QStringLiteral("KRV-K1"), key});
    QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
    QCOMPARE(reports(), hexList({pressed, QStringLiteral("0000000000000000")}));
    // The recorder also confirms the library called back on threads other than the test's own.
    QVERIFY(recorder.allOnOtherThreads());
}

void DcSimKeysTest::keyMapEntryDecidesTheReport_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QStringList>("expected");
    // An entry is a page byte then a code byte. For example, 07 05 on A makes a tap send key 05
    // and then release it.
    QTest::newRow("another key") << QByteArray::fromHex("0705")
                                 << QStringList{"0000050000000000", "0000000000000000"};
    QTest::newRow("a modifier") << QByteArray::fromHex("07e1")
                                << QStringList{"0200000000000000", "0000000000000000"};
    // For media and mouse pages the release keeps the page byte and clears only the code.
    QTest::newRow("media volume up")
        << QByteArray::fromHex("0ce9") << QStringList{"000ce90000000000", "000c000000000000"};
    QTest::newRow("mouse button") << QByteArray::fromHex("0902")
                                  << QStringList{"0009020000000000", "0009000000000000"};
    // ff 00 disables the key, so it sends nothing at all.
    QTest::newRow("nothing") << QByteArray::fromHex("ff00") << QStringList{};
    QTest::newRow("own function") << QByteArray::fromHex("0000")
                                  << QStringList{"0000040000000000", "0000000000000000"};
    // An entry the simulator does not recognise falls back to the key's own usage, here 04 for A.
    QTest::newRow("unknown entry is the own function")
        << QByteArray::fromHex("07f0") << QStringList{"0000040000000000", "0000000000000000"};
}

void DcSimKeysTest::keyMapEntryDecidesTheReport() {
    QFETCH(QByteArray, entry);
    QFETCH(QStringList, expected);
    // The whole region, as the page writes it; another key remapped keeps it from being blank.
    QByteArray map(kKeyMapSize, '\0');
    const int a = keyIndex(QStringLiteral("A"));
    const int z = keyIndex(QStringLiteral("Z"));
    QVERIFY(a >= 0 && z >= 0);
    // Z gets 07 1d, its own usage, so the map is not all zeros even when A's entry is 00 00.
    map.replace(2 * z, 2, QByteArray::fromHex("071d"));
    map.replace(2 * a, 2, entry);
    QCOMPARE(writeMemory(kKeyboard, kKeyMapAddress, map), 0);

    const ToolResult result =
        dcsim({QStringLiteral("key"), kKeyboardId, QStringLiteral("A"), QStringLiteral("tap")});
    QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
    QCOMPARE(reports(), hexList(expected));
}

void DcSimKeysTest::activeProfileSwitchesTheKeyMap() {
    const int a = keyIndex(QStringLiteral("A"));
    QByteArray second(kKeyMapSize, '\0');
    // Only profile 2's region is written, so profiles 1 and 3 stay blank and send the defaults.
    second.replace(2 * a, 2, QByteArray::fromHex("0705"));  // profile 2: A sends B
    QCOMPARE(writeMemory(kKeyboard, kKeyMapAddress + kKeyMapStride, second), 0);

    struct Step {
        const char* profile;
        const char* sent;
    };
    const Step steps[] = {
        {"01", "0000040000000000"},                              // profile 1 is blank: the defaults
        {"02", "0000050000000000"}, {"03", "0000040000000000"},  // blank too
        {"09", "0000040000000000"},  // not a profile: the default profile 1
        {"02", "0000050000000000"},
    };
    // The recorder is cleared on each step so every comparison covers just that step's press and
    // release.
    for (const Step& step : steps) {
        recorder.clear();
        // Property 1 selects the active profile before the key is pressed.
        QCOMPARE(writeProperty(kKeyboard, 1, QByteArray::fromHex(step.profile)), 0);
        QCOMPARE(dcsim({QStringLiteral("key"), QStringLiteral("KRV-K1"), QStringLiteral("A"),
                        QStringLiteral("press")})
                     .exitCode,
                 0);
        QCOMPARE(dcsim({QStringLiteral("key"), QStringLiteral("KRV-K1"), QStringLiteral("A"),
                        QStringLiteral("release")})
                     .exitCode,
                 0);
        QCOMPARE(reports(), hexList({step.sent, "0000000000000000"}));
    }
}

void DcSimKeysTest::heldKeysShareOneReport() {
    // Trace: Shift gives 02 in byte 0; A then S fill bytes 2 and 3; releasing A shifts S down to
    // byte 2; the repeat press of S and both releases of S after the first change nothing. Eight
    // steps therefore give six reports.
    const QStringList steps[] = {
        {"Shift", "press"},   {"A", "press"},   {"S", "press"},
        {"A", "release"},     {"S", "press"},                      // already down: nothing new
        {"Shift", "release"}, {"S", "release"}, {"S", "release"},  // not down: nothing
    };
    for (const QStringList& step : steps) {
        const ToolResult result =
            dcsim({QStringLiteral("key"), QStringLiteral("KRV-K1"), step[0], step[1]});
        QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
    }
    QCOMPARE(reports(), hexList({"0200000000000000", "0200040000000000", "0200041600000000",
                                 "0200160000000000", "0000160000000000", "0000000000000000"}));
}

void DcSimKeysTest::releaseUndoesWhatThePressSent() {
    QCOMPARE(dcsim({QStringLiteral("key"), QStringLiteral("KRV-K1"), QStringLiteral("A"),
                    QStringLiteral("press")})
                 .exitCode,
             0);
    // Remapped while held: the release still lets go of the key the press sent.
    QByteArray map(kKeyMapSize, '\0');
    map.replace(2 * keyIndex(QStringLiteral("A")), 2, QByteArray::fromHex("0ce2"));
    QCOMPARE(writeMemory(kKeyboard, kKeyMapAddress, map), 0);
    QCOMPARE(dcsim({QStringLiteral("key"), QStringLiteral("KRV-K1"), QStringLiteral("A"),
                    QStringLiteral("release")})
                 .exitCode,
             0);
    // With no motion the tap uses the new map, so it sends media code e2 on page 0c and then
    // clears it.
    QCOMPARE(dcsim({QStringLiteral("key"), QStringLiteral("KRV-K1"), QStringLiteral("A")}).exitCode,
             0);
    QCOMPARE(reports(), hexList({"0000040000000000", "0000000000000000", "000ce20000000000",
                                 "000c000000000000"}));
}

void DcSimKeysTest::mouseButtonsFollowTheButtonMap() {
    // The mouse gets its own callback while the keyboard's from init stays, and both feed the same
    // recorder.
    registerData(kMouse, u"/dev/hidraw-test1");
    QByteArray map(kButtonMapSize, '\0');
    map.replace(2 * 3, 2, QByteArray::fromHex("0704"));  // back sends the A key
    QCOMPARE(writeMemory(kMouse, kKeyMapAddress, map), 0);
    // Right is unmapped, so it sends its own button on page 09.
    QCOMPARE(dcsim({QStringLiteral("key"), kMouseId, QStringLiteral("right")}).exitCode, 0);
    QCOMPARE(dcsim({QStringLiteral("key"), kMouseId, QStringLiteral("back")}).exitCode, 0);
    QCOMPARE(reports(), hexList({"0009020000000000", "0009000000000000", "0000040000000000",
                                 "0000000000000000"}));
}

void DcSimKeysTest::macroKeyPlaysItsSlot_data() {
    QTest::addColumn<int>("slot");
    // A step's first byte is 01 for down, 02 for up or 03 for a delay. Its second byte is a scan
    // code, and a third byte of 01 marks an extended code. fromHex ignores the spaces.
    QTest::addColumn<QByteArray>("steps");  // the slot's bytes: a count, 4 bytes a step
    QTest::addColumn<QStringList>("expected");
    const QString up = QStringLiteral("0000000000000000");
    // Scan 1e comes out as key 04 and scan 30 as key 05, while the 03 delay step sends nothing.
    QTest::newRow("keys in order, delays skipped")
        << 1 << QByteArray::fromHex("05 011e0000 03140000 021e0000 01300000 02300000")
        << QStringList{"0000040000000000", up, "0000050000000000", up};
    QTest::newRow("a modifier with a key")
        << 2 << QByteArray::fromHex("04 012a0000 011e0000 021e0000 022a0000")
        << QStringList{"0200000000000000", "0200040000000000", "0200000000000000", up};
    QTest::newRow("extended and media keys")
        << 3 << QByteArray::fromHex("04 01480100 02480100 01300100 02300100")
        << QStringList{"0000520000000000", up, "000ce90000000000", "000c000000000000"};
    QTest::newRow("a key left down is let go at the end")
        << 16 << QByteArray::fromHex("01 01100000") << QStringList{"0000140000000000", up};
    QTest::newRow("scan code without a key is skipped")
        << 4 << QByteArray::fromHex("03 017f0000 01100000 02100000")
        << QStringList{"0000140000000000", up};
    QTest::newRow("empty slot") << 5 << QByteArray() << QStringList{};
    // 0x40 is 64 steps, and 1 + 64 * 4 = 257 bytes is more than the 256 a slot holds, so nothing
    // plays.
    QTest::newRow("count above the steps a slot holds")
        << 6 << QByteArray::fromHex("40 011e0000") << QStringList{};
    // One step of unknown kind 09 stops the whole macro, including the valid step before it.
    QTest::newRow("unknown step kind")
        << 7 << QByteArray::fromHex("02 011e0000 091e0000") << QStringList{};
    // Slot 17 is past the last slot, so A acts as itself: press sends 04, and the release adds a
    // zero report.
    QTest::newRow("slot the device does not have: the key's own function")
        << 17 << QByteArray() << QStringList{"0000040000000000"};
}

void DcSimKeysTest::macroKeyPlaysItsSlot() {
    QFETCH(int, slot);
    QFETCH(QByteArray, steps);
    QFETCH(QStringList, expected);
    if (!steps.isEmpty()) {
        // For example, slot 4 lands at 0x8000 + 3 * 256 = 0x8300. Rows with no steps write
        // nothing, so an empty slot stays blank.
        QCOMPARE(writeMemory(kKeyboard, kMacroAddress + (slot - 1) * kMacroSlotSize, steps), 0);
    }
    QByteArray map(kKeyMapSize, '\0');
    // An entry of fe followed by the slot number binds A to that macro slot.
    map.replace(2 * keyIndex(QStringLiteral("A")), 2, QByteArray(1, '\xfe') + char(slot));
    QCOMPARE(writeMemory(kKeyboard, kKeyMapAddress, map), 0);

    ToolResult result = dcsim({QStringLiteral("key"), QStringLiteral("KRV-K1"), QStringLiteral("A"),
                               QStringLiteral("press")});
    QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
    QCOMPARE(reports(), hexList(expected));
    // Letting go of a macro's key sends nothing more.
    result = dcsim({QStringLiteral("key"), QStringLiteral("KRV-K1"), QStringLiteral("A"),
                    QStringLiteral("release")});
    QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
    // Only the own-function fallback sends a release report; a played macro sends none.
    if (slot > 16) {
        expected << QStringLiteral("0000000000000000");
    }
    QCOMPARE(reports(), hexList(expected));
    // For slots 1 to 16, state decodes A's entry as "macro N" and lists no other key.
    if (slot <= 16) {
        QCOMPARE(deviceState(kKeyboardId)
                     .value(QStringLiteral("settings"))
                     .toObject()
                     .value(QStringLiteral("keyMap"))
                     .toObject(),
                 (QJsonObject{{QStringLiteral("A"), QStringLiteral("macro %1").arg(slot)}}));
    }
}

void DcSimKeysTest::keyRefusals_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // Exit code 1 covers refusals from looking up the key, device, description or callback; exit
    // code 2 covers malformed commands.
    QTest::newRow("unknown key") << QStringList{"KRV-K1", "NoSuchKey"} << 1 << "no key";
    QTest::newRow("usage not on the layout") << QStringList{"KRV-K1", "0x46"} << 1 << "no key";
    QTest::newRow("unknown device") << QStringList{"KRV-X9", "A"} << 1 << "no device";
    QTest::newRow("device without description")
        << QStringList{"OTHER-1", "A"} << 1 << "no device description";
    // init registered only the keyboard, so a key on the mouse has no callback to reach.
    QTest::newRow("data registered for another device")
        << QStringList{"KRV-M1", "left"} << 1 << "no data callback";
    QTest::newRow("bad motion") << QStringList{"KRV-K1", "A", "hold"} << 2 << "motion";
    QTest::newRow("no key") << QStringList{"KRV-K1"} << 2 << "key takes";
}

void DcSimKeysTest::keyRefusals() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const ToolResult result = dcsim(QStringList{QStringLiteral("key")} + arguments);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    // A refused command must not send any report.
    QVERIFY(reports().empty());
}

void DcSimKeysTest::textRequestTakesKeysWithSpaces() {
    QLocalSocket socket;
    socket.connectToServer(m_dir.filePath(QStringLiteral("sim.sock")));
    QVERIFY(socket.waitForConnected(5000));
    // Each line is one command, and the words between the device and the optional motion form the
    // key label, matched without regard to case. "Caps" alone names no key.
    socket.write("key KRV-K1 Caps Lock press\nkey KRV-K1 caps lock release\nkey KRV-K1 Caps\n");
    QStringList replies;
    // Reading stops once three replies have arrived or after 5 seconds with no data.
    while (replies.size() < 3 && socket.waitForReadyRead(5000)) {
        while (socket.canReadLine()) {
            replies << QString::fromUtf8(socket.readLine()).trimmed();
        }
    }
    QCOMPARE(replies.size(), 3);
    QCOMPARE(replies[0], QStringLiteral("{\"ok\":true}"));
    QCOMPARE(replies[1], QStringLiteral("{\"ok\":true}"));
    QVERIFY2(replies[2].contains(QStringLiteral("no key Caps")), qPrintable(replies[2]));
    QCOMPARE(reports(), hexList({"0000390000000000", "0000000000000000"}));
}

void DcSimKeysTest::stateDecodesSettings() {
    // 01 f4 big-endian is 500, and property 3's first three bytes become #123456.
    QCOMPARE(writeProperty(kKeyboard, 2, QByteArray::fromHex("01f4")), 0);
    QCOMPARE(writeProperty(kKeyboard, 3, QByteArray::fromHex("123456ff")), 0);
    // 02 in the keyboard's settings byte at 0x1000 decodes as the "wave" effect.
    QCOMPARE(writeMemory(kKeyboard, 0x1000, QByteArray::fromHex("02")), 0);
    QByteArray map(kKeyMapSize, '\0');
    map.replace(2 * keyIndex(QStringLiteral("Esc")), 2, QByteArray::fromHex("ff00"));
    QCOMPARE(writeMemory(kKeyboard, kKeyMapAddress, map), 0);

    // Profile 3 is made active so the button map is read from the third profile region.
    QCOMPARE(writeProperty(kMouse, 1, QByteArray::fromHex("03")), 0);
    // The mouse's polling rate is little-endian: f4 01 is 0x01f4, which is 500.
    QCOMPARE(writeMemory(kMouse, 0x1000, QByteArray::fromHex("f40101")), 0);
    // Count 3 and active 3, then stages read little-endian: 0x0190 = 400, 0x0320 = 800 and 0x0640
    // = 1600.
    QCOMPARE(writeMemory(kMouse, 0x1100,
                         QByteArray::fromHex("0303"
                                             "9001"
                                             "2003"
                                             "4006")),
             0);
    // Button entry 1 (right) gets page 0c, code cd, which decodes as "media 0xcd"; entry 0 stays
    // 00 00 and is left out of buttonMap.
    QCOMPARE(
        writeMemory(kMouse, kKeyMapAddress + 2 * kKeyMapStride, QByteArray::fromHex("00000ccd")),
        0);

    const QJsonObject keyboard = deviceState(kKeyboardId);
    QCOMPARE(keyboard.value(QStringLiteral("description")).toString(), QStringLiteral("KRV-K1.js"));
    QVERIFY(keyboard.value(QStringLiteral("descriptionError")).isNull());
    const QJsonObject keys = keyboard.value(QStringLiteral("settings")).toObject();
    QCOMPARE(keys.value(QStringLiteral("pollingRate")).toInt(), 500);
    QCOMPARE(keys.value(QStringLiteral("colour")).toString(), QStringLiteral("#123456"));
    QCOMPARE(keys.value(QStringLiteral("brightness")).toInt(), 100);
    QCOMPARE(keys.value(QStringLiteral("effect")).toString(), QStringLiteral("wave"));
    QCOMPARE(keys.value(QStringLiteral("keyMap")).toObject(),
             (QJsonObject{{QStringLiteral("Esc"), QStringLiteral("off")}}));
    // The keyboard's active profile comes from property 1 in the config.
    QCOMPARE(keyboard.value(QStringLiteral("activeProfile")).toInt(), 1);
    // The raw fields are still there.
    QCOMPARE(keyboard.value(QStringLiteral("properties")).toObject().value(QStringLiteral("3")),
             QJsonValue(QStringLiteral("123456ff")));

    const QJsonObject mouse = deviceState(kMouseId);
    const QJsonObject settings = mouse.value(QStringLiteral("settings")).toObject();
    QCOMPARE(mouse.value(QStringLiteral("activeProfile")).toInt(), 3);
    QCOMPARE(settings.value(QStringLiteral("activeProfile")).toInt(), 3);
    QCOMPARE(settings.value(QStringLiteral("pollingRate")).toInt(), 500);
    QCOMPARE(settings.value(QStringLiteral("effect")).toString(), QStringLiteral("breathing"));
    // The mouse's colour comes from its config property 3, 00 80 ff 80.
    QCOMPARE(settings.value(QStringLiteral("colour")).toString(), QStringLiteral("#0080ff"));
    QCOMPARE(settings.value(QStringLiteral("dpiStages")).toObject(),
             (QJsonObject{{QStringLiteral("stages"), QJsonArray{400, 800, 1600}},
                          {QStringLiteral("active"), 3}}));
    QCOMPARE(settings.value(QStringLiteral("buttonMap")).toObject(),
             (QJsonObject{{QStringLiteral("right"), QStringLiteral("media 0xcd")}}));
    QCOMPARE(mouse.value(QStringLiteral("invalidSettings")).toArray(), QJsonArray());
}

void DcSimKeysTest::stateShowsDefaultsForBlankAndInvalidBytes() {
    // 00 07 is 7, which matches no polling-rate choice, so state falls back to 1000 and lists the
    // setting as invalid.
    QCOMPARE(writeProperty(kKeyboard, 2, QByteArray::fromHex("0007")), 0);  // 7 Hz: no choice
    // Count 2 with active stage 6 is out of range, so the stages revert to their defaults and are
    // listed as invalid.
    QCOMPARE(writeMemory(kMouse, 0x1100, QByteArray::fromHex("0206")), 0);  // active > count

    const QJsonObject keyboard = deviceState(kKeyboardId);
    QCOMPARE(keyboard.value(QStringLiteral("settings"))
                 .toObject()
                 .value(QStringLiteral("pollingRate"))
                 .toInt(),
             1000);
    QCOMPARE(keyboard.value(QStringLiteral("invalidSettings")).toArray(),
             QJsonArray{QStringLiteral("pollingRate")});

    const QJsonObject mouse = deviceState(kMouseId);
    const QJsonObject settings = mouse.value(QStringLiteral("settings")).toObject();
    const QJsonObject defaultStages{{QStringLiteral("stages"), QJsonArray{400, 800, 1600, 3200}},
                                    {QStringLiteral("active"), 2}};
    QCOMPARE(settings.value(QStringLiteral("dpiStages")).toObject(), defaultStages);
    QCOMPARE(mouse.value(QStringLiteral("invalidSettings")).toArray(),
             QJsonArray{QStringLiteral("dpiStages")});
    // The settings region is blank: its defaults, and not invalid.
    QCOMPARE(settings.value(QStringLiteral("pollingRate")).toInt(), 1000);
    QCOMPARE(settings.value(QStringLiteral("effect")).toString(), QStringLiteral("static"));

    // The undescribed device has no decoded fields.
    const QJsonObject other = deviceState(QStringLiteral("HID\\Vid_04d9&Pid_a0f3"));
    QVERIFY(other.value(QStringLiteral("description")).isNull());
    QVERIFY(other.value(QStringLiteral("descriptionError")).isNull());
    QVERIFY(!other.contains(QStringLiteral("settings")));
}

void DcSimKeysTest::brokenDescriptionIsReported_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("fault");
    // The trailing comma makes the JSON invalid, and the error then names the file.
    QTest::newRow("not JSON") << QByteArray("export default {\"format\": 1,};") << "KRV-M1.js";
    QTest::newRow("no export") << QByteArray("{\"format\": 1}") << "export default";
    // Rows with empty content are built from the real file: the deviceId is changed, or maxStages
    // is raised so the stages outgrow their region.
    QTest::newRow("another device") << QByteArray() << "deviceId";
    QTest::newRow("setting beyond its region") << QByteArray() << "settings.dpiStages";
    // This row deletes the file and writes no replacement.
    QTest::newRow("missing file") << QByteArray() << "KRV-M1.js";
}

void DcSimKeysTest::brokenDescriptionIsReported() {
    QFETCH(QByteArray, content);
    QFETCH(QString, fault);
    const QString path = QDir(descriptionsDir()).filePath(QStringLiteral("KRV-M1.js"));
    if (content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        content = file.readAll();
        if (fault == QLatin1String("deviceId")) {
            content.replace("\"deviceId\": \"KRV-M1\"", "\"deviceId\": \"KRV-M2\"");
        } else if (fault.startsWith(QLatin1String("settings."))) {
            content.replace("\"maxStages\": 5", "\"maxStages\": 9");
        }
    }
    QFile::remove(path);
    if (QString::fromLatin1(QTest::currentDataTag()) != QLatin1String("missing file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    }
    // The reset makes the simulator read the edited descriptions again; the mouse is registered
    // after it, as in init.
    QCOMPARE(dcsim({QStringLiteral("reset")}).exitCode, 0);
    registerData(kMouse, u"/dev/hidraw-test1");

    const QJsonObject mouse = deviceState(kMouseId);
    const QString error = mouse.value(QStringLiteral("descriptionError")).toString();
    QVERIFY2(error.startsWith(QStringLiteral("The description KRV-M1.js was not used: ")),
             qPrintable(error));
    QVERIFY2(error.contains(fault), qPrintable(error));
    // A rejected description leaves the device with no decoded settings at all.
    QVERIFY(!mouse.contains(QStringLiteral("settings")));
    // The other device keeps its description.
    QVERIFY(deviceState(kKeyboardId).value(QStringLiteral("settings")).isObject());

    // The mouse still works as raw bytes; its keys say why they cannot be pressed.
    QByteArray written = QByteArray::fromHex("0303900120034006");
    // Memory still round-trips byte for byte through write and read without a description.
    QCOMPARE(writeMemory(kMouse, 0x1100, written), 0);
    QByteArray read(written.size(), '\0');
    QCOMPARE(dc.read(kMouse, u"", kDeviceCallMagic, reinterpret_cast<unsigned char*>(read.data()),
                     static_cast<int>(read.size()), 0x1100),
             0);
    QCOMPARE(read, written);
    // `dcsim data` sends the given 8 bytes as one raw report without going through a key map.
    QCOMPARE(dcsim({QStringLiteral("data"), QStringLiteral("0102030405060708")}).exitCode, 0);
    QCOMPARE(reports(), hexList({"0102030405060708"}));
    // A key on the mouse is refused with code 1, and the error names the rejected file.
    const ToolResult key = dcsim({QStringLiteral("key"), kMouseId, QStringLiteral("left")});
    QCOMPARE(key.exitCode, 1);
    QVERIFY2(key.err.contains(QStringLiteral("KRV-M1.js")), qPrintable(key.err));
}

// Runs the cases under a QCoreApplication with no GUI. The .moc include is required because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(DcSimKeysTest)
#include "tst_dcsimkeys.moc"
