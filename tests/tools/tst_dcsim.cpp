// The device simulator as the client sees it: the built libdc.so loaded with QLibrary, the
// built dcsim run as a real process against its control socket, and a second process reading
// back what the first one saved. Every case starts from the configuration (`dcsim reset`).

#include "CallbackRecorder.h"
#include "DcApi.h"
#include "ToolRun.h"
#include "base/Crc32.h"
#include "device/DeviceList.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <array>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// kKeyboard and kMouse match the HardwareID of the two devices in kTestConfig; kUnknown matches
// neither.
const char16_t kKeyboard[] = u"HID\\Vid_04d9&Pid_a0f1";
const char16_t kMouse[] = u"HID\\Vid_04d9&Pid_a0f2";
const char16_t kUnknown[] = u"HID\\Vid_04d9&Pid_ffff";
const QString kKeyboardId = QStringLiteral("HID\\Vid_04d9&Pid_a0f1");
const QString kMouseId = QStringLiteral("HID\\Vid_04d9&Pid_a0f2");
// The hardware id a device is listed under while it is in boot-loader mode.
const QString kBootLoaderId = QString::fromUtf16(kBootLoaderHardwareId);
// Equals the memorySize of both configured devices; the boundary rows of the memory cases are
// computed from it.
constexpr int kMemorySize = 65536;
// Device-change codes the simulator passes when a device appears and when one goes away, as the
// attach and detach cases show.
constexpr std::uint32_t kArrived = 0x0001;
constexpr std::uint32_t kRemoved = 0x0002;
// Upper bound for the waits on asynchronous events, which follow the configured delays.
constexpr int kWaitMs = 5000;

// The configuration every case starts from. The keyboard has two properties, property 2 holding
// two bytes, and no firmwareVersionAfterUpdate, so an update counts its version up. The mouse
// names 2.0.0 as its version after an update. The short boot-loader and restart delays keep the
// firmware cases well inside kWaitMs.
const char kTestConfig[] = R"({
    "bootLoaderDelayMs": 300,
    "restartDelayMs": 100,
    "devices": [
        {"DeviceID": "KRV-K1", "Version": "1.0.0", "SN": "K1TEST000001", "MASK": "01",
         "DevicePath": "/dev/hidraw-test0", "HardwareID": "HID\\Vid_04d9&Pid_a0f1",
         "memorySize": 65536, "properties": {"1": "01", "2": "03 e8"}},
        {"DeviceID": "KRV-M1", "Version": "1.0.0", "SN": "M1TEST000001", "MASK": "02",
         "DevicePath": "/dev/hidraw-test1", "HardwareID": "HID\\Vid_04d9&Pid_a0f2",
         "memorySize": 65536, "properties": {"1": "02"},
         "firmwareVersionAfterUpdate": "2.0.0"}
    ]
})";

// Loaded once in initTestCase and used by every case and callback.
DcApi dc;

// One device-change callback: its code, and the device count dcDevices gave from inside it.
struct EventSeen {
    std::uint32_t code = 0;
    int countInside = -1;
};

// One data callback: the report, and the second argument it came with.
struct ReportSeen {
    QByteArray bytes;
    void* secondArgument = nullptr;
};

// Collects both kinds of callback as they arrive on the simulator's thread; init clears it so each
// case sees only its own.
CallbackRecorder<EventSeen, ReportSeen> recorder;

// Codes in arrival order, for comparing against an expected vector.
std::vector<std::uint32_t> eventCodes() {
    std::vector<std::uint32_t> codes;
    for (const EventSeen& event : recorder.events()) {
        codes.push_back(event.code);
    }
    return codes;
}

// Device counts seen by dcDevices called from inside the device-change callback.
std::vector<int> countsSeenInside() {
    std::vector<int> counts;
    for (const EventSeen& event : recorder.events()) {
        counts.push_back(event.countInside);
    }
    return counts;
}

// Each data report as the 8 bytes onDeviceData copied.
std::vector<QByteArray> dataReports() {
    std::vector<QByteArray> reports;
    for (const ReportSeen& report : recorder.reports()) {
        reports.push_back(report.bytes);
    }
    return reports;
}

std::vector<void*> secondArguments() {
    std::vector<void*> arguments;
    for (const ReportSeen& report : recorder.reports()) {
        arguments.push_back(report.secondArgument);
    }
    return arguments;
}

// The list opens with a 16-bit little-endian device count: bytes 02 00 give 2.
int listedCount(const unsigned char* list) {
    return list[0] | (list[1] << 8);
}

// Enumerates with the two filter words the library accepts; listRefusesBadArguments shows that
// changing either one is refused.
int enumerate(unsigned char* list) {
    DeviceFilter filter{};
    filter.words[0] = 0xFFA00001u;
    filter.words[1] = 0xFFAA0001u;
    return dc.devices(filter, list, static_cast<int>(DeviceList::kSize));
}

int onDeviceEvent(std::uint32_t code) {
    // The client enumerates again from inside this callback; the library must allow it.
    std::vector<unsigned char> list(DeviceList::kSize);
    // A value of -1 marks an enumeration that failed inside the callback.
    const int count = enumerate(list.data()) == 0 ? listedCount(list.data()) : -1;
    recorder.addEvent(EventSeen{code, count});
    return 1;
}

// The library hands over a pointer to the report pointer. 8 bytes are copied, the length of a
// report that dcsim data sends as 16 hex digits.
int onDeviceData(const unsigned char* const* data, void* unused) {
    recorder.addReport(ReportSeen{QByteArray(reinterpret_cast<const char*>(*data), 8), unused});
    return 1;
}

// Decodes little-endian UTF-16 up to the first zero unit or the field's end, so a 510-byte field
// holds up to 255 units with no terminator.
QString wideField(const unsigned char* record, std::size_t offset, std::size_t size) {
    QString text;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit =
            static_cast<char16_t>(record[offset + i] | (record[offset + i + 1] << 8));
        if (unit == 0) {
            break;
        }
        text.append(QChar(unit));
    }
    return text;
}

// Raw bytes including their padding, for exact comparison.
QByteArray field(const unsigned char* record, std::size_t offset, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(record + offset), static_cast<qsizetype>(size));
}

// Pads with NULs to size: "KRV-K1" padded to 40 gives 6 characters and 34 zero bytes.
QByteArray padded(const QByteArray& text, int size) {
    return text + QByteArray(size - text.size(), '\0');
}

// Encodes each UTF-16 unit low byte first, matching the record layout, then pads.
QByteArray utf16Padded(const QString& text, int size) {
    QByteArray bytes;
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return padded(bytes, size);
}

// Seeded, so the same row writes the same bytes in every run.
QByteArray randomBytes(int size, quint32 seed) {
    QRandomGenerator generator(seed);
    QByteArray bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator.bounded(256));
    }
    return bytes;
}

// Runs the built dcsim tool with the given arguments and collects its exit code and output.
ToolResult dcsim(const QStringList& arguments) {
    return runTool(QStringLiteral(DCSIM_PATH), arguments);
}

using DcCall = std::function<int(unsigned char* buffer)>;

}  // namespace

// Lets a DcCall be a QTest data column.
Q_DECLARE_METATYPE(DcCall)

class DcSimTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void listsConfiguredDevices();
    void listFillsFieldsToTheirLastByte();
    void listRefusesBadArguments_data();
    void listRefusesBadArguments();
    void deviceExistence_data();
    void deviceExistence();

    void memoryRoundTrip_data();
    void memoryRoundTrip();
    void memoryIsPerDevice();
    void propertyRead_data();
    void propertyRead();
    void propertyWriteStoresExactlyTheSize();
    void badCallsChangeNothing_data();
    void badCallsChangeNothing();
    void notificationIsRecordedPerDevice();
    void otherResetsAreHarmless();

    void attachFiresDeviceChange();
    void attachRefusesUnfitDevices_data();
    void attachRefusesUnfitDevices();
    void listHoldsAtMostTwentyDevices();
    void detachFiresDeviceChange();
    void eventPassesTheFullCode_data();
    void eventPassesTheFullCode();
    void eventRefusesBadCodes_data();
    void eventRefusesBadCodes();
    void dataReachesTheRegisteredCallback();
    void dataRefusals_data();
    void dataRefusals();
    void dcsimUsage_data();
    void dcsimUsage();
    void textRequestsOnOneConnection();
    void eventsPerChangeRepeatsDeviceChanges();
    void resetKeepsTheDevicesWhenTheConfigurationIsBroken();

    void stateReportsMemoryDigest();
    void stateFileIsWrittenBeforeTheStateReply();
    void resetRestoresTheConfiguration();
    void stateSurvivesARestart();
    void changedConfigurationStartsAfresh();
    void shippedConfigurationListsKeyboardAndMouse();
    void descriptionsComeFromBesideTheLibrary();

    void firmwareUpdate_data();
    void firmwareUpdate();
    void checkValueIsZlibCrc32();
    void unverifiedImageKeepsTheBootLoader();
    void updateWithoutEraseKeepsTheOldProgram();
    void onlyOneDeviceInBootLoader();

private:
    QJsonObject simState();
    QJsonObject deviceState(const QString& hardwareId);
    QString writeJsonFile(const QString& name, const QByteArray& content);
    QString configPath() const { return m_dir.filePath(QStringLiteral("dc-sim.json")); }
    QProcessEnvironment probeEnvironment(const QString& name);
    void enterBootLoader(const char16_t* hardwareId);

    QTemporaryDir m_dir;
};

// Asks the simulator for its state as JSON; an empty object means dcsim failed. Like any control
// command, it also fires callbacks queued before its reply, so cases call it to flush pending
// events.
QJsonObject DcSimTest::simState() {
    const ToolResult result = dcsim({QStringLiteral("state")});
    if (result.exitCode != 0) {
        qWarning() << "dcsim state failed:" << result.err;
        return {};
    }
    return QJsonDocument::fromJson(result.out.toUtf8()).object();
}

// Returns the device whose HardwareID matches, or an empty object when none does, for example
// after a detach.
QJsonObject DcSimTest::deviceState(const QString& hardwareId) {
    for (const QJsonValue& device : simState().value(QStringLiteral("devices")).toArray()) {
        if (device.toObject().value(QStringLiteral("HardwareID")).toString() == hardwareId) {
            return device.toObject();
        }
    }
    return {};
}

// Truncates any earlier content. A failed write is only warned about, and the path is returned
// regardless.
QString DcSimTest::writeJsonFile(const QString& name, const QByteArray& content) {
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size()) {
        qWarning() << "cannot write" << path;
    }
    return path;
}

// A second process with its own socket and state file; the configuration is the test's.
QProcessEnvironment DcSimTest::probeEnvironment(const QString& name) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DC_SIM_SOCKET"),
                       m_dir.filePath(name + QStringLiteral(".sock")));
    environment.insert(QStringLiteral("DC_SIM_STATE"),
                       m_dir.filePath(name + QStringLiteral("-state.json")));
    return environment;
}

// Reset code 0x0001 sends the device into boot-loader mode. The helper waits until the boot-loader
// id exists and the removal and arrival events have come, then clears them. A failed check returns
// only from this helper, so callers test QTest::currentTestFailed.
void DcSimTest::enterBootLoader(const char16_t* hardwareId) {
    unsigned char cell = 0;
    QCOMPARE(dc.reset(hardwareId, u"", kDeviceCallMagic, 0x0001u, &cell, 0), 0);
    QTRY_VERIFY_WITH_TIMEOUT(dc.deviceExist(kBootLoaderHardwareId) == 0, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(eventCodes(), (std::vector<std::uint32_t>{kRemoved, kArrived}),
                              kWaitMs);
    recorder.clear();
}

void DcSimTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    // The library writes its state file at process exit, after this object is gone; the
    // folder goes with the run's temporary root, which outlives the library.
    m_dir.setAutoRemove(false);
    // The configuration, state file and socket all live in m_dir, and the variables are set before
    // the library is loaded.
    const QString config = writeJsonFile(QStringLiteral("dc-sim.json"), kTestConfig);
    qputenv("DC_SIM_CONFIG", QFile::encodeName(config));
    qputenv("DC_SIM_STATE", QFile::encodeName(m_dir.filePath(QStringLiteral("state.json"))));
    qputenv("DC_SIM_SOCKET", QFile::encodeName(m_dir.filePath(QStringLiteral("sim.sock"))));
    // An inherited DC_SIM_DEVICES is removed so it cannot affect the run.
    qunsetenv("DC_SIM_DEVICES");

    QString error;
    QVERIFY2(dc.load(QStringLiteral(DC_LIBRARY_PATH), &error), qPrintable(error));
    // The library takes the address of a cell that holds the callback pointer.
    DeviceEventCallback cell = &onDeviceEvent;
    QCOMPARE(dc.onDeviceEvent(&cell), 0);
    // Loading and registering leave a socket file in place, readable and writable by its owner
    // only.
    QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("sim.sock"))));
    QCOMPARE(QFile::permissions(m_dir.filePath(QStringLiteral("sim.sock"))) &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
}

void DcSimTest::init() {
    // Cases may change the configuration; each starts from the test's own.
    writeJsonFile(QStringLiteral("dc-sim.json"), kTestConfig);
    // reset reloads the rewritten configuration, restoring devices, memory and properties and
    // clearing the data callback. The recorder is cleared afterwards so events raised by the reset
    // itself are not counted.
    const ToolResult result = dcsim({QStringLiteral("reset")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    recorder.clear();
}

void DcSimTest::listsConfiguredDevices() {
    // The buffer is 64 bytes longer than the list and filled with 0xEE, so any byte written past
    // the list shows.
    std::vector<unsigned char> buffer(DeviceList::kSize + 64, 0xEE);
    QCOMPARE(enumerate(buffer.data()), 0);

    QCOMPARE(listedCount(buffer.data()), 2);
    // Records start after the 2-byte count and follow each other every DeviceRecord::kSize bytes.
    const unsigned char* keyboard = buffer.data() + 2;
    QCOMPARE(field(keyboard, DeviceRecord::kDeviceIdOffset, 40), padded("KRV-K1", 40));
    QCOMPARE(field(keyboard, DeviceRecord::kVersionOffset, 17), padded("1.0.0", 17));
    QCOMPARE(field(keyboard, DeviceRecord::kSnOffset, 14), padded("K1TEST000001", 14));
    // MASK fills its 2 bytes with no terminating NUL.
    QCOMPARE(field(keyboard, DeviceRecord::kMaskOffset, 2), QByteArray("01"));
    // The 1012 bytes from offset 73 are zero.
    QCOMPARE(field(keyboard, 73, 1012), QByteArray(1012, '\0'));
    QCOMPARE(field(keyboard, DeviceRecord::kDevicePathOffset, 510),
             utf16Padded(QStringLiteral("/dev/hidraw-test0"), 510));
    QCOMPARE(field(keyboard, DeviceRecord::kHardwareIdOffset, 510), utf16Padded(kKeyboardId, 510));

    const unsigned char* mouse = keyboard + DeviceRecord::kSize;
    QCOMPARE(field(mouse, DeviceRecord::kDeviceIdOffset, 40), padded("KRV-M1", 40));
    QCOMPARE(field(mouse, DeviceRecord::kMaskOffset, 2), QByteArray("02"));
    QCOMPARE(wideField(mouse, DeviceRecord::kHardwareIdOffset, 510), kMouseId);

    // The other slots are zeroed, and nothing is written past the list.
    const QByteArray rest(reinterpret_cast<const char*>(mouse + DeviceRecord::kSize),
                          18 * DeviceRecord::kSize);
    // Two used records and 18 zeroed ones make up the list's 20 slots.
    QCOMPARE(rest, QByteArray(rest.size(), '\0'));
    for (std::size_t i = DeviceList::kSize; i < buffer.size(); ++i) {
        QCOMPARE(buffer[i], static_cast<unsigned char>(0xEE));
    }
}

void DcSimTest::listFillsFieldsToTheirLastByte() {
    // 4 plus 251 characters fill the 510-byte field exactly.
    const QString longId = QStringLiteral("HID\\") + QString(251, QLatin1Char('x'));  // 255 units
    // Every field at its largest: each string is as long as its field, so no NUL follows it.
    QJsonObject device{
        {QStringLiteral("DeviceID"), QString(40, QLatin1Char('D'))},
        {QStringLiteral("Version"), QString(17, QLatin1Char('V'))},
        {QStringLiteral("SN"), QString(14, QLatin1Char('S'))},
        {QStringLiteral("MASK"), QStringLiteral("MM")},
        {QStringLiteral("DevicePath"), QString(255, QLatin1Char('p'))},
        {QStringLiteral("HardwareID"), longId},
    };
    const QString file = writeJsonFile(QStringLiteral("full.json"), QJsonDocument(device).toJson());
    const ToolResult attached = dcsim({QStringLiteral("attach"), file});
    QVERIFY2(attached.exitCode == 0, qPrintable(attached.err));

    std::vector<unsigned char> list(DeviceList::kSize);
    QCOMPARE(enumerate(list.data()), 0);
    // The attached device becomes the third record.
    QCOMPARE(listedCount(list.data()), 3);
    const unsigned char* record = list.data() + 2 + 2 * DeviceRecord::kSize;
    QCOMPARE(field(record, 0, 40), QByteArray(40, 'D'));
    QCOMPARE(field(record, 40, 17), QByteArray(17, 'V'));
    QCOMPARE(field(record, 57, 14), QByteArray(14, 'S'));
    QCOMPARE(field(record, 71, 2), QByteArray("MM"));
    QCOMPARE(field(record, 73, 1012), QByteArray(1012, '\0'));
    QCOMPARE(wideField(record, DeviceRecord::kDevicePathOffset, 510),
             QString(255, QLatin1Char('p')));
    QCOMPARE(wideField(record, DeviceRecord::kHardwareIdOffset, 510), longId);
    // The full-length id still works as a lookup key.
    QCOMPARE(dc.deviceExist(reinterpret_cast<const char16_t*>(longId.utf16())), 0);
}

// Each row breaks one argument; the valid filter words are the ones enumerate uses.
void DcSimTest::listRefusesBadArguments_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("nullBuffer");
    QTest::addColumn<quint32>("word0");
    QTest::addColumn<quint32>("word1");
    QTest::newRow("size one byte short")
        << int(DeviceList::kSize - 1) << false << 0xFFA00001u << 0xFFAA0001u;
    QTest::newRow("negative size") << -1 << false << 0xFFA00001u << 0xFFAA0001u;
    QTest::newRow("null buffer") << int(DeviceList::kSize) << true << 0xFFA00001u << 0xFFAA0001u;
    QTest::newRow("filter word 0 wrong") << int(DeviceList::kSize) << false << 0u << 0xFFAA0001u;
    QTest::newRow("filter word 1 wrong")
        << int(DeviceList::kSize) << false << 0xFFA00001u << 0xFFA00001u;
}

void DcSimTest::listRefusesBadArguments() {
    QFETCH(int, size);
    QFETCH(bool, nullBuffer);
    QFETCH(quint32, word0);
    QFETCH(quint32, word1);
    std::vector<unsigned char> buffer(DeviceList::kSize, 0xEE);
    DeviceFilter filter{};
    filter.words[0] = word0;
    filter.words[1] = word1;
    QVERIFY(dc.devices(filter, nullBuffer ? nullptr : buffer.data(), size) != 0);
    // A refused enumeration writes nothing: every byte is still 0xEE.
    QCOMPARE(std::count(buffer.begin(), buffer.end(), 0xEE), static_cast<long>(buffer.size()));
}

// Lookups are exact and case-sensitive. The boot-loader id exists only while a device is in
// boot-loader mode, and an empty id matches nothing.
void DcSimTest::deviceExistence_data() {
    QTest::addColumn<QString>("hardwareId");
    QTest::addColumn<bool>("present");
    QTest::newRow("keyboard") << kKeyboardId << true;
    QTest::newRow("mouse") << kMouseId << true;
    QTest::newRow("unknown") << QString::fromUtf16(kUnknown) << false;
    QTest::newRow("other case") << kKeyboardId.toUpper() << false;
    QTest::newRow("boot loader, nobody updating") << kBootLoaderId << false;
    QTest::newRow("empty") << QString() << false;
}

void DcSimTest::deviceExistence() {
    QFETCH(QString, hardwareId);
    QFETCH(bool, present);
    QCOMPARE(dc.deviceExist(reinterpret_cast<const char16_t*>(hardwareId.utf16())) == 0, present);
    // A null id is refused in every row.
    QVERIFY(dc.deviceExist(nullptr) != 0);
}

// Boundary rows: the first and last byte, a full buffer ending exactly at the 65536-byte end, and
// a zero-length transfer at address 65536. That last one is allowed, although a single byte at
// that address is not.
void DcSimTest::memoryRoundTrip_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("size");
    QTest::newRow("first byte") << 0 << 1;
    QTest::newRow("full buffer inside") << 0x1234 << kDeviceBufferSize;
    QTest::newRow("full buffer at the end") << kMemorySize - kDeviceBufferSize << kDeviceBufferSize;
    QTest::newRow("last byte") << kMemorySize - 1 << 1;
    QTest::newRow("nothing at the very end") << kMemorySize << 0;
}

void DcSimTest::memoryRoundTrip() {
    QFETCH(int, address);
    QFETCH(int, size);
    // Seeded from address plus size, so each row gets its own pattern; only the first size bytes
    // are written.
    QByteArray pattern = randomBytes(kDeviceBufferSize, static_cast<quint32>(address + size));
    QCOMPARE(dc.write(kKeyboard, u"", kDeviceCallMagic,
                      reinterpret_cast<unsigned char*>(pattern.data()), size, address),
             0);

    // One byte longer than any read, with 0xEE as a marker behind the data.
    std::vector<unsigned char> readBack(kDeviceBufferSize + 1, 0xEE);
    QCOMPARE(dc.read(kKeyboard, u"", kDeviceCallMagic, readBack.data(), size, address), 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(readBack.data()), size), pattern.left(size));
    // A read fills exactly size bytes.
    QCOMPARE(readBack[size], static_cast<unsigned char>(0xEE));

    // Exactly those bytes changed.
    const QJsonObject state = deviceState(kKeyboardId);
    // Memory is zero after init's reset, so the count of non-zero bytes in the device equals that
    // of the written prefix; for the empty row both are 0.
    QCOMPARE(state.value(QStringLiteral("memoryNonZeroBytes")).toInt(),
             static_cast<int>(std::count_if(pattern.begin(), pattern.begin() + size,
                                            [](char c) { return c != '\0'; })));
}

void DcSimTest::memoryIsPerDevice() {
    unsigned char bytes[4] = {1, 2, 3, 4};
    QCOMPARE(dc.write(kKeyboard, u"", kDeviceCallMagic, bytes, 4, 0x100), 0);
    unsigned char readBack[4] = {9, 9, 9, 9};
    QCOMPARE(dc.read(kMouse, u"", kDeviceCallMagic, readBack, 4, 0x100), 0);
    // Memory is per device: the keyboard's write at 0x100 leaves the mouse's bytes zero.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(readBack), 4), QByteArray(4, '\0'));
}

// Property 2 is configured as 03 e8: a longer read pads with zeros and a shorter one truncates.
// Property 1 is 01.
void DcSimTest::propertyRead_data() {
    QTest::addColumn<int>("property");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("longer than the property") << 2 << 6 << QByteArray::fromHex("03e800000000");
    QTest::newRow("exactly the property") << 2 << 2 << QByteArray::fromHex("03e8");
    QTest::newRow("shorter than the property") << 2 << 1 << QByteArray::fromHex("03");
    QTest::newRow("one-byte property, full buffer")
        << 1 << kDeviceBufferSize
        << QByteArray::fromHex("01") + QByteArray(kDeviceBufferSize - 1, '\0');
}

void DcSimTest::propertyRead() {
    QFETCH(int, property);
    QFETCH(int, size);
    QFETCH(QByteArray, expected);
    std::vector<unsigned char> buffer(kDeviceBufferSize + 1, 0xEE);
    QCOMPARE(dc.readProp(kKeyboard, u"", kDeviceCallMagic, buffer.data(), size, property), 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(buffer.data()), size), expected);
    // The byte after size keeps its marker, so the read fills exactly size bytes.
    QCOMPARE(buffer[size], static_cast<unsigned char>(0xEE));
}

void DcSimTest::propertyWriteStoresExactlyTheSize() {
    unsigned char value[8] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};
    std::vector<unsigned char> buffer(8);

    // Writing 5 bytes stores exactly 5: a read of 8 returns them followed by zeros.
    QCOMPARE(dc.writeProp(kKeyboard, u"", kDeviceCallMagic, value, 5, 2), 0);
    QCOMPARE(dc.readProp(kKeyboard, u"", kDeviceCallMagic, buffer.data(), 8, 2), 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(buffer.data()), 8),
             QByteArray::fromHex("a1a2a3a4a5000000"));

    // A shorter write shortens the property.
    QCOMPARE(dc.writeProp(kKeyboard, u"", kDeviceCallMagic, value + 7, 1, 2), 0);
    // After the 1-byte write of value[7], a read of 8 shows A8 followed by zeros.
    QCOMPARE(dc.readProp(kKeyboard, u"", kDeviceCallMagic, buffer.data(), 8, 2), 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(buffer.data()), 8),
             QByteArray::fromHex("a800000000000000"));

    // A new id becomes a property; the other device is untouched.
    QCOMPARE(dc.writeProp(kKeyboard, u"", kDeviceCallMagic, value, 3, 300), 0);
    // The state lists properties as lowercase hex, keyed by decimal id.
    const QJsonObject properties =
        deviceState(kKeyboardId).value(QStringLiteral("properties")).toObject();
    QCOMPARE(properties.value(QStringLiteral("300")).toString(), QStringLiteral("a1a2a3"));
    QCOMPARE(properties.value(QStringLiteral("2")).toString(), QStringLiteral("a8"));
    // Property 300 was created on the keyboard only, so the mouse refuses a read of it.
    QCOMPARE(dc.readProp(kMouse, u"", kDeviceCallMagic, buffer.data(), 8, 300) != 0, true);
}

// Builds one row per faulty call. The transfer, notify and plain entry points are reached through
// pointers to DcApi members, so one set of faults covers each of them. Every DcCall captures entry
// and the magic by value, because the rows run after this function returns.
void DcSimTest::badCallsChangeNothing_data() {
    QTest::addColumn<DcCall>("call");
    const int m = kDeviceCallMagic;
    struct Transfer {
        const char* name;
        DcTransferFn DcApi::*entry;
    };
    const Transfer transfers[] = {{"dcRead", &DcApi::read},
                                  {"dcWrite", &DcApi::write},
                                  {"dcReadProp", &DcApi::readProp},
                                  {"dcWriteProp", &DcApi::writeProp}};
    for (const Transfer& t : transfers) {
        const auto entry = t.entry;
        const bool memory = entry == &DcApi::read || entry == &DcApi::write;
        // row captures t by reference but is called only within the same loop pass.
        auto row = [&](const char* fault, DcCall call) {
            QTest::addRow("%s: %s", t.name, fault) << call;
        };
        // Each row has exactly one invalid argument; the rest match a call that would succeed.
        row("wrong magic",
            [=](unsigned char* b) { return (dc.*entry)(kKeyboard, u"", m - 1, b, 16, 0); });
        row("unknown id",
            [=](unsigned char* b) { return (dc.*entry)(kUnknown, u"", m, b, 16, 1); });
        row("null id", [=](unsigned char* b) { return (dc.*entry)(nullptr, u"", m, b, 16, 1); });
        row("null empty string",
            [=](unsigned char* b) { return (dc.*entry)(kKeyboard, nullptr, m, b, 16, 1); });
        row("null buffer",
            [=](unsigned char*) { return (dc.*entry)(kKeyboard, u"", m, nullptr, 16, 1); });
        row("size -1", [=](unsigned char* b) { return (dc.*entry)(kKeyboard, u"", m, b, -1, 1); });
        row("size 2049",
            [=](unsigned char* b) { return (dc.*entry)(kKeyboard, u"", m, b, 2049, 1); });
        row("boot-loader id",
            [=](unsigned char* b) { return (dc.*entry)(kBootLoaderHardwareId, u"", m, b, 16, 1); });
        // Address checks apply to memory transfers only: a negative address, one at the end, and a
        // 2-byte range starting on the last byte.
        if (memory) {
            row("address -1",
                [=](unsigned char* b) { return (dc.*entry)(kKeyboard, u"", m, b, 16, -1); });
            row("address beyond memory", [=](unsigned char* b) {
                return (dc.*entry)(kKeyboard, u"", m, b, 1, kMemorySize);
            });
            row("range crossing the end", [=](unsigned char* b) {
                return (dc.*entry)(kKeyboard, u"", m, b, 2, kMemorySize - 1);
            });
        } else {
            row("negative property",
                [=](unsigned char* b) { return (dc.*entry)(kKeyboard, u"", m, b, 16, -1); });
        }
    }
    // Only reading needs an existing property; writing to a new id creates it, as
    // propertyWriteStoresExactlyTheSize shows.
    QTest::newRow("dcReadProp: unknown property")
        << DcCall([=](unsigned char* b) { return dc.readProp(kKeyboard, u"", m, b, 16, 999); });

    struct Notify {
        const char* name;
        DcNotifyFn DcApi::*entry;
    };
    for (const Notify& n : {Notify{"dcNotify", &DcApi::notify}, Notify{"dcReset", &DcApi::reset}}) {
        const auto entry = n.entry;
        QTest::addRow("%s: wrong magic", n.name) << DcCall(
            [=](unsigned char* b) { return (dc.*entry)(kKeyboard, u"", m + 1, 1, b, 0); });
        QTest::addRow("%s: unknown id", n.name)
            << DcCall([=](unsigned char* b) { return (dc.*entry)(kUnknown, u"", m, 1, b, 0); });
        QTest::addRow("%s: null cell", n.name) << DcCall(
            [=](unsigned char*) { return (dc.*entry)(kKeyboard, u"", m, 1, nullptr, 0); });
    }

    struct Plain {
        const char* name;
        DcAskFn DcApi::*entry;
    };
    for (const Plain& p :
         {Plain{"dcAsk", &DcApi::ask}, Plain{"dcScriptOut", &DcApi::scriptOut},
          Plain{"dcIDWrite", &DcApi::idWrite}, Plain{"dcRebootRom", &DcApi::rebootRom}}) {
        const auto entry = p.entry;
        QTest::addRow("%s: wrong magic", p.name)
            << DcCall([=](unsigned char*) { return (dc.*entry)(kKeyboard, u"", 0); });
        QTest::addRow("%s: unknown id", p.name)
            << DcCall([=](unsigned char*) { return (dc.*entry)(kUnknown, u"", m); });
    }

    // The firmware calls need a device in boot-loader mode.
    QTest::newRow("dcEraseRom: normal device")
        << DcCall([=](unsigned char*) { return dc.eraseRom(kKeyboard, u"", m); });
    // The boot-loader id is refused too while no device is in boot-loader mode.
    QTest::newRow("dcEraseRom: boot-loader id, nobody there")
        << DcCall([=](unsigned char*) { return dc.eraseRom(kBootLoaderHardwareId, u"", m); });
    QTest::newRow("dcBornRom: normal device")
        << DcCall([=](unsigned char* b) { return dc.bornRom(kKeyboard, u"", m, b, 16, 0); });
    QTest::newRow("dcCheckRom: normal device")
        << DcCall([=](unsigned char*) { return dc.checkRom(kKeyboard, u"", m, 0, 0); });
    QTest::newRow("dcFinishUpdateRom: normal device")
        << DcCall([=](unsigned char*) { return dc.finishUpdateRom(kKeyboard, u"", m); });

    // Data-callback registration must refuse a wrong magic, an unknown id, a null path and a null
    // cell.
    QTest::newRow("dconDeviceData: wrong magic") << DcCall([=](unsigned char*) {
        DeviceDataCallback cell = &onDeviceData;
        return dc.onDeviceData(kKeyboard, u"/dev/hidraw-test0", m - 1, &cell);
    });
    QTest::newRow("dconDeviceData: unknown id") << DcCall([=](unsigned char*) {
        DeviceDataCallback cell = &onDeviceData;
        return dc.onDeviceData(kUnknown, u"/dev/hidraw-test0", m, &cell);
    });
    QTest::newRow("dconDeviceData: null path") << DcCall([=](unsigned char*) {
        DeviceDataCallback cell = &onDeviceData;
        return dc.onDeviceData(kKeyboard, nullptr, m, &cell);
    });
    QTest::newRow("dconDeviceData: null cell") << DcCall([=](unsigned char*) {
        return dc.onDeviceData(kKeyboard, u"/dev/hidraw-test0", m, nullptr);
    });
    QTest::newRow("dcOnDeviceEvent: null cell")
        << DcCall([=](unsigned char*) { return dc.onDeviceEvent(nullptr); });
}

void DcSimTest::badCallsChangeNothing() {
    QFETCH(DcCall, call);
    // The state is taken before the call and must be non-empty, so the final comparison means
    // something.
    const QJsonObject before = simState();
    QVERIFY(!before.isEmpty());

    std::vector<unsigned char> buffer(4096, 0x5A);
    // The 4096-byte buffer of 0x5A is larger than any transfer, so a byte written anywhere within
    // reach shows.
    QVERIFY(call(buffer.data()) != 0);

    QCOMPARE(std::count(buffer.begin(), buffer.end(), 0x5A), static_cast<long>(buffer.size()));
    // simState also fires anything queued before it replies, so an event raised by the bad call
    // would already be recorded when the events are checked.
    QCOMPARE(simState(), before);
    QVERIFY(eventCodes().empty());
}

void DcSimTest::notificationIsRecordedPerDevice() {
    unsigned char cell = 0;
    // Only the two low bytes carry the notification.
    QCOMPARE(dc.notify(kKeyboard, u"", kDeviceCallMagic, 0xAB000705u, &cell, 0), 0);
    // Only the last notification is kept. 0x0000FF09 gives type 9 from the low byte and data 255
    // from the next one, and the AB in the high bytes of the first call plays no part.
    QCOMPARE(dc.notify(kKeyboard, u"", kDeviceCallMagic, 0x0000FF09u, &cell, 0), 0);
    QCOMPARE(deviceState(kKeyboardId).value(QStringLiteral("lastNotification")).toObject(),
             (QJsonObject{{QStringLiteral("type"), 9}, {QStringLiteral("data"), 255}}));
    // The mouse was never notified, so its entry is null.
    QVERIFY(deviceState(kMouseId).value(QStringLiteral("lastNotification")).isNull());
}

void DcSimTest::otherResetsAreHarmless() {
    unsigned char cell = 0;
    // Reset codes other than 0x0001 do not enter boot-loader mode.
    QCOMPARE(dc.reset(kKeyboard, u"", kDeviceCallMagic, 0x0000u, &cell, 0), 0);
    QCOMPARE(dc.reset(kKeyboard, u"", kDeviceCallMagic, 0x0101u, &cell, 0), 0);
    QCOMPARE(dc.ask(kKeyboard, u"", kDeviceCallMagic), 0);
    QCOMPARE(dc.scriptOut(kMouse, u"", kDeviceCallMagic), 0);
    QCOMPARE(dc.idWrite(kMouse, u"", kDeviceCallMagic), 0);
    QCOMPARE(dc.rebootRom(kMouse, u"", kDeviceCallMagic), 0);
    // A control command fires whatever callbacks were queued before it replies.
    const QJsonObject keyboard = deviceState(kKeyboardId);
    QCOMPARE(keyboard.value(QStringLiteral("bootLoader")).toBool(), false);
    QCOMPARE(keyboard.value(QStringLiteral("present")).toBool(), true);
    QVERIFY(eventCodes().empty());
}

void DcSimTest::attachFiresDeviceChange() {
    // Memory and property keys may be written as 0x-prefixed strings, and property values as
    // arrays of numbers: property 0x10 becomes id 16.
    const QString file = writeJsonFile(QStringLiteral("extra.json"), R"({
        "DeviceID": "KRV-X1", "Version": "3.1", "SN": "X1", "MASK": "03",
        "DevicePath": "/dev/hidraw-test2", "HardwareID": "HID\\Vid_04d9&Pid_a0f3",
        "memory": [{"address": "0x10", "data": "0x01,0x02"}],
        "properties": {"0x10": [1, 2, 3]}
    })");
    const ToolResult result = dcsim({QStringLiteral("attach"), file});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    // On success the tool prints exactly ok.
    QCOMPARE(result.out, QStringLiteral("ok\n"));

    // The reply comes after the callback, which ran on the simulator's thread and could
    // enumerate from inside.
    QCOMPARE(eventCodes(), std::vector<std::uint32_t>{kArrived});
    QVERIFY(recorder.allOnOtherThreads());
    // Inside the callback the library already lists the new device, so the count seen there is 3.
    QCOMPARE(countsSeenInside(), std::vector<int>{3});

    std::vector<unsigned char> list(DeviceList::kSize);
    QCOMPARE(enumerate(list.data()), 0);
    QCOMPARE(listedCount(list.data()), 3);
    const unsigned char* record = list.data() + 2 + 2 * DeviceRecord::kSize;
    QCOMPARE(wideField(record, DeviceRecord::kHardwareIdOffset, 510),
             QStringLiteral("HID\\Vid_04d9&Pid_a0f3"));
    unsigned char bytes[4] = {};
    // Reading 3 bytes from 0x10 returns the two configured bytes and one zero.
    QCOMPARE(dc.read(u"HID\\Vid_04d9&Pid_a0f3", u"", kDeviceCallMagic, bytes, 3, 0x10), 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes), 3), QByteArray::fromHex("010200"));
    QCOMPARE(dc.readProp(u"HID\\Vid_04d9&Pid_a0f3", u"", kDeviceCallMagic, bytes, 4, 16), 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes), 4), QByteArray::fromHex("01020300"));
}

// Each row breaks one rule of an attach file and names a fragment the error must contain. The
// rules are: a duplicate or boot-loader id, a missing or too long field, too little memory, memory
// data crossing the 65536-byte end, non-hex property data, an unknown key, and text that is not
// JSON.
void DcSimTest::attachRefusesUnfitDevices_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::newRow("hardware id already attached")
        << QByteArray(R"({"DeviceID": "X", "HardwareID": "HID\\Vid_04d9&Pid_a0f1"})")
        << "used twice";
    QTest::newRow("boot-loader id")
        << QByteArray(R"({"DeviceID": "X", "HardwareID": "HID\\Vid_04d9&Pid_b0d2"})")
        << "boot-loader";
    QTest::newRow("no DeviceID") << QByteArray(R"({"HardwareID": "HID\\Vid_1"})") << "DeviceID";
    QTest::newRow("DeviceID of 41 bytes") << QByteArray(R"({"DeviceID": ")" + QByteArray(41, 'D') +
                                                        R"(", "HardwareID": "HID\\Vid_1"})")
                                          << "40-byte";
    QTest::newRow("SN of 15 bytes")
        << QByteArray(R"({"DeviceID": "X", "SN": "123456789012345", "HardwareID": "HID\\Vid_1"})")
        << "SN";
    QTest::newRow("memory below 64 KiB")
        << QByteArray(R"({"DeviceID": "X", "HardwareID": "HID\\Vid_1", "memorySize": 1024})")
        << "memorySize";
    QTest::newRow("memory contents past the end")
        << QByteArray(
               R"({"DeviceID": "X", "HardwareID": "HID\\Vid_1", "memory": [{"address": 65535, "data": "0102"}]})")
        << "memorySize";
    QTest::newRow("property not hex")
        << QByteArray(
               R"({"DeviceID": "X", "HardwareID": "HID\\Vid_1", "properties": {"1": "xyz"}})")
        << "hex";
    QTest::newRow("misspelt key")
        << QByteArray(R"({"DeviceID": "X", "HardwareID": "HID\\Vid_1", "memsize": 65536})")
        << "memsize";
    QTest::newRow("not JSON") << QByteArray("DeviceID=X") << "JSON";
}

void DcSimTest::attachRefusesUnfitDevices() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString file = writeJsonFile(QStringLiteral("unfit.json"), content);
    const ToolResult result = dcsim({QStringLiteral("attach"), file});
    // A refused attach exits with 1, explains on standard error, prints nothing on standard output
    // and leaves the two configured devices.
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    QVERIFY(result.out.isEmpty());

    std::vector<unsigned char> list(DeviceList::kSize);
    QCOMPARE(enumerate(list.data()), 0);
    QCOMPARE(listedCount(list.data()), 2);
    simState();  // fires anything queued
    QVERIFY(eventCodes().empty());
}

void DcSimTest::listHoldsAtMostTwentyDevices() {
    // Devices 3 to 21 get product ids c003 to c015 in hex (i = 3 gives 0xc003). The 21st attach
    // would make 21 devices and is refused with a message naming the limit of 20.
    for (int i = 3; i <= 21; ++i) {
        const QString file = writeJsonFile(
            QStringLiteral("device%1.json").arg(i),
            QStringLiteral(R"({"DeviceID": "KRV-N%1", "HardwareID": "HID\\Vid_04d9&Pid_%2"})")
                .arg(i)
                .arg(0xc000 + i, 4, 16, QLatin1Char('0'))
                .toUtf8());
        const ToolResult result = dcsim({QStringLiteral("attach"), file});
        if (i <= 20) {
            QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        } else {
            QCOMPARE(result.exitCode, 1);
            QVERIFY2(result.err.contains(QLatin1String("20")), qPrintable(result.err));
        }
    }
    std::vector<unsigned char> list(DeviceList::kSize);
    QCOMPARE(enumerate(list.data()), 0);
    QCOMPARE(listedCount(list.data()), 20);
    // The 20th record, in slot 19, is the last accepted attach.
    const unsigned char* last = list.data() + 2 + 19 * DeviceRecord::kSize;
    QCOMPARE(field(last, 0, 7), QByteArray("KRV-N20"));
}

void DcSimTest::detachFiresDeviceChange() {
    // Detaching fires one removal, and the callback already sees only the keyboard.
    const ToolResult result = dcsim({QStringLiteral("detach"), kMouseId});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QCOMPARE(eventCodes(), std::vector<std::uint32_t>{kRemoved});
    QVERIFY(recorder.allOnOtherThreads());
    QCOMPARE(countsSeenInside(), std::vector<int>{1});
    QVERIFY(dc.deviceExist(kMouse) != 0);
    unsigned char bytes[4];
    // A detached device refuses transfers as well.
    QVERIFY(dc.read(kMouse, u"", kDeviceCallMagic, bytes, 4, 0) != 0);

    // Detaching an absent device fails with exit 1 and names it.
    const ToolResult again = dcsim({QStringLiteral("detach"), kMouseId});
    QCOMPARE(again.exitCode, 1);
    QVERIFY(again.err.contains(kMouseId));
}

// The code is read as decimal or as 0x/0X hex and passed on with all 32 bits, not cut to 16.
void DcSimTest::eventPassesTheFullCode_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<quint32>("code");
    QTest::newRow("decimal") << "2" << 2u;
    QTest::newRow("zero") << "0x0" << 0u;
    QTest::newRow("hex above 16 bits") << "0x12345678" << 0x12345678u;
    QTest::newRow("upper-case hex") << "0XABCDEF01" << 0xABCDEF01u;
    QTest::newRow("largest") << "4294967295" << 0xFFFFFFFFu;
}

void DcSimTest::eventPassesTheFullCode() {
    QFETCH(QString, argument);
    QFETCH(quint32, code);
    const ToolResult result = dcsim({QStringLiteral("event"), argument});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QCOMPARE(eventCodes(), std::vector<std::uint32_t>{code});
    QVERIFY(recorder.allOnOtherThreads());
    // An event with no device change leaves both devices listed.
    QCOMPARE(countsSeenInside(), std::vector<int>{2});
}

// Malformed codes are usage errors with exit status 2: a word, a value over 32 bits, a sign,
// nothing at all, and a prefix with no digits.
void DcSimTest::eventRefusesBadCodes_data() {
    QTest::addColumn<QString>("argument");
    QTest::newRow("word") << "x";
    QTest::newRow("33 bits") << "4294967296";
    QTest::newRow("negative") << "-1";
    QTest::newRow("empty") << "";
    QTest::newRow("bare prefix") << "0x";
}

void DcSimTest::eventRefusesBadCodes() {
    QFETCH(QString, argument);
    const ToolResult result = dcsim({QStringLiteral("event"), argument});
    QCOMPARE(result.exitCode, 2);
    QVERIFY(!result.err.isEmpty());
    // Flushes anything queued, so the empty check is meaningful.
    simState();
    QVERIFY(eventCodes().empty());
}

// Registers the data callback for the mouse and checks that dcsim data delivers 8-byte reports to
// it on another thread with a null second argument. It then checks that registering for the
// keyboard replaces the mouse.
void DcSimTest::dataReachesTheRegisteredCallback() {
    DeviceDataCallback cell = &onDeviceData;
    QCOMPARE(dc.onDeviceData(kMouse, u"/dev/hidraw-test1", kDeviceCallMagic, &cell), 0);
    cell = nullptr;  // the library copied the address out during the call
    QCOMPARE(simState()
                 .value(QStringLiteral("dataCallback"))
                 .toObject()
                 .value(QStringLiteral("hardwareId"))
                 .toString(),
             kMouseId);

    const ToolResult result = dcsim({QStringLiteral("data"), QStringLiteral("a1b2c3d4e5f6a7b8")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QCOMPARE(dataReports(), std::vector<QByteArray>{QByteArray::fromHex("a1b2c3d4e5f6a7b8")});
    QCOMPARE(secondArguments(), std::vector<void*>{nullptr});
    QVERIFY(recorder.allOnOtherThreads());

    // Registering again moves the reports to the new device.
    cell = &onDeviceData;
    QCOMPARE(dc.onDeviceData(kKeyboard, u"/dev/hidraw-test0", kDeviceCallMagic, &cell), 0);
    QCOMPARE(simState()
                 .value(QStringLiteral("dataCallback"))
                 .toObject()
                 .value(QStringLiteral("hardwareId"))
                 .toString(),
             kKeyboardId);
    QCOMPARE(dcsim({QStringLiteral("data"), QStringLiteral("0001020304050607")}).exitCode, 0);
    QCOMPARE(dataReports().size(), std::size_t(2));
    QCOMPARE(dataReports()[1], QByteArray::fromHex("0001020304050607"));

    // A count sends a numbered run of reports, carrying into the higher bytes.
    QCOMPARE(
        dcsim({QStringLiteral("data"), QStringLiteral("00000000000000fe"), QStringLiteral("3")})
            .exitCode,
        0);
    // A count of 3 starting at ...fe sends fe, ff and then 0100, the increment carrying into the
    // next byte.
    QCOMPARE(dataReports(),
             (std::vector<QByteArray>{
                 QByteArray::fromHex("a1b2c3d4e5f6a7b8"), QByteArray::fromHex("0001020304050607"),
                 QByteArray::fromHex("00000000000000fe"), QByteArray::fromHex("00000000000000ff"),
                 QByteArray::fromHex("0000000000000100")}));
}

// Malformed hex is a usage error with exit 2: the report must be exactly 16 hex digits with no
// separators. A well-formed report with no live registered device fails with exit 1.
void DcSimTest::dataRefusals_data() {
    QTest::addColumn<QString>("hex");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("detachFirst");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("4 digits") << "a1b2" << true << false << 2;
    QTest::newRow("17 digits") << "a1b2c3d4e5f6a7b80" << true << false << 2;
    QTest::newRow("not hex") << "a1b2c3d4e5f6a7bz" << true << false << 2;
    QTest::newRow("separated") << "a1 b2 c3 d4 e5 f6" << true << false << 2;
    QTest::newRow("nothing registered") << "a1b2c3d4e5f6a7b8" << false << false << 1;
    QTest::newRow("registered device detached") << "a1b2c3d4e5f6a7b8" << true << true << 1;
}

void DcSimTest::dataRefusals() {
    QFETCH(QString, hex);
    QFETCH(bool, registered);
    QFETCH(bool, detachFirst);
    QFETCH(int, exitCode);
    if (registered) {
        DeviceDataCallback cell = &onDeviceData;
        QCOMPARE(dc.onDeviceData(kMouse, u"/dev/hidraw-test1", kDeviceCallMagic, &cell), 0);
    }
    if (detachFirst) {
        QCOMPARE(dcsim({QStringLiteral("detach"), kMouseId}).exitCode, 0);
    }
    const ToolResult result = dcsim({QStringLiteral("data"), hex});
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY(!result.err.isEmpty());
    // In no row did a report reach the callback.
    QVERIFY(dataReports().empty());
}

// Exit status 2 marks wrong usage; 1 marks a request that could not be carried out, such as no
// simulator on the socket or a missing attach file.
void DcSimTest::dcsimUsage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("no command") << QStringList{} << 2;
    QTest::newRow("unknown command") << QStringList{"plug"} << 2;
    QTest::newRow("missing argument") << QStringList{"detach"} << 2;
    QTest::newRow("extra argument") << QStringList{"state", "now"} << 2;
    QTest::newRow("data count zero") << QStringList{"data", "a1b2c3d4e5f6a7b8", "0"} << 2;
    QTest::newRow("data count not a number") << QStringList{"data", "a1b2c3d4e5f6a7b8", "x"} << 2;
    QTest::newRow("socket without path") << QStringList{"--socket"} << 2;
    QTest::newRow("no simulator on that socket")
        << QStringList{"--socket", "/nonexistent/dc-sim.sock", "state"} << 1;
    QTest::newRow("attach file missing") << QStringList{"attach", "/nonexistent/device.json"} << 1;
}

void DcSimTest::dcsimUsage() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    const ToolResult result = dcsim(arguments);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY(!result.err.isEmpty());
    // Errors go to standard error only.
    QVERIFY(result.out.isEmpty());
}

// The socket takes one request per line, as a text command or a JSON object, and answers each
// non-empty line with one JSON line, in order; the unknown word gets ok false.
void DcSimTest::textRequestsOnOneConnection() {
    QLocalSocket socket;
    socket.connectToServer(m_dir.filePath(QStringLiteral("sim.sock")));
    QVERIFY(socket.waitForConnected(kWaitMs));
    socket.write(
        "event 0x10\nbogus\n\n{\"cmd\":\"detach\",\"hardwareId\":\"HID\\\\Vid_04d9&Pid_a0f2\"}\n");
    QStringList replies;
    // Stops after three replies or when a wait times out, so a missing reply fails the size check
    // instead of hanging.
    while (replies.size() < 3 && socket.waitForReadyRead(kWaitMs)) {
        while (socket.canReadLine()) {
            replies << QString::fromUtf8(socket.readLine()).trimmed();
        }
    }
    QCOMPARE(replies.size(), 3);  // the empty line gets no reply
    QCOMPARE(replies[0], QStringLiteral("{\"ok\":true}"));
    // The default of true makes a reply without ok fail.
    QCOMPARE(QJsonDocument::fromJson(replies[1].toUtf8())
                 .object()
                 .value(QStringLiteral("ok"))
                 .toBool(true),
             false);
    QCOMPARE(replies[2], QStringLiteral("{\"ok\":true}"));
    // The text event and the JSON detach both reached the callback, in request order.
    QCOMPARE(eventCodes(), (std::vector<std::uint32_t>{0x10, kRemoved}));
}

void DcSimTest::eventsPerChangeRepeatsDeviceChanges() {
    // Adds eventsPerChange to a copy of the configuration; the reset below loads it.
    writeJsonFile(QStringLiteral("dc-sim.json"),
                  QByteArray(kTestConfig)
                      .replace("\"restartDelayMs\": 100,",
                               "\"restartDelayMs\": 100, \"eventsPerChange\": 5,"));
    QCOMPARE(dcsim({QStringLiteral("reset")}).exitCode, 0);
    QCOMPARE(simState().value(QStringLiteral("eventsPerChange")).toInt(), 5);
    recorder.clear();

    QCOMPARE(dcsim({QStringLiteral("detach"), kMouseId}).exitCode, 0);
    // A device change is repeated five times, while an explicit event is sent once.
    QCOMPARE(eventCodes(), std::vector<std::uint32_t>(5, kRemoved));
    recorder.clear();
    QCOMPARE(dcsim({QStringLiteral("event"), QStringLiteral("7")}).exitCode, 0);
    QCOMPARE(eventCodes(), std::vector<std::uint32_t>{7});
}

void DcSimTest::resetKeepsTheDevicesWhenTheConfigurationIsBroken() {
    unsigned char byte = 0x42;
    QCOMPARE(dc.write(kKeyboard, u"", kDeviceCallMagic, &byte, 1, 0), 0);
    // The new configuration lacks a HardwareID, so reset refuses it and keeps the current devices
    // and memory.
    writeJsonFile(QStringLiteral("dc-sim.json"), "{\"devices\": [{\"DeviceID\": \"X\"}]}");
    const ToolResult result = dcsim({QStringLiteral("reset")});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(QLatin1String("HardwareID")), qPrintable(result.err));
    QCOMPARE(deviceState(kKeyboardId).value(QStringLiteral("memoryNonZeroBytes")).toInt(), 1);
    QCOMPARE(dc.deviceExist(kMouse), 0);
}

void DcSimTest::stateReportsMemoryDigest() {
    QByteArray pattern = randomBytes(300, 7);
    pattern[0] = 1;
    QCOMPARE(
        dc.write(kMouse, u"", kDeviceCallMagic, reinterpret_cast<unsigned char*>(pattern.data()),
                 static_cast<int>(pattern.size()), 0x2000),
        0);
    // The expected digest covers all 65536 bytes: zeros, with the pattern at 0x2000.
    QByteArray memory(kMemorySize, '\0');
    memory.replace(0x2000, pattern.size(), pattern);

    const QJsonObject mouse = deviceState(kMouseId);
    QCOMPARE(
        mouse.value(QStringLiteral("memorySha256")).toString(),
        QString::fromLatin1(QCryptographicHash::hash(memory, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(mouse.value(QStringLiteral("memoryNonZeroBytes")).toInt(),
             static_cast<int>(
                 std::count_if(pattern.begin(), pattern.end(), [](char c) { return c != '\0'; })));
    QCOMPARE(mouse.value(QStringLiteral("memorySize")).toInt(), kMemorySize);
    QCOMPARE(mouse.value(QStringLiteral("Version")).toString(), QStringLiteral("1.0.0"));
    // The defaults in toBool(true) and toInt(-1) make a missing key fail instead of passing as
    // false or 0.
    QCOMPARE(mouse.value(QStringLiteral("bootLoader")).toBool(true), false);
    QCOMPARE(mouse.value(QStringLiteral("properties")).toObject(),
             (QJsonObject{{QStringLiteral("1"), QStringLiteral("02")}}));
    QCOMPARE(deviceState(kKeyboardId).value(QStringLiteral("memoryNonZeroBytes")).toInt(-1), 0);
}

// simState returns only after the state file is written, so the file can be read right away and
// already holds the write.
void DcSimTest::stateFileIsWrittenBeforeTheStateReply() {
    unsigned char bytes[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    QCOMPARE(dc.write(kKeyboard, u"", kDeviceCallMagic, bytes, 4, 0x4321), 0);
    QVERIFY(!simState().isEmpty());

    QFile file(m_dir.filePath(QStringLiteral("state.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject keyboard = saved.value(QStringLiteral("devices")).toArray().at(0).toObject();
    QCOMPARE(keyboard.value(QStringLiteral("HardwareID")).toString(), kKeyboardId);
    // Memory is saved as runs of data: here a single run at 0x4321 holding the four written bytes
    // as hex.
    QCOMPARE(keyboard.value(QStringLiteral("memory")).toArray(),
             (QJsonArray{QJsonObject{{QStringLiteral("address"), 0x4321},
                                     {QStringLiteral("data"), QStringLiteral("deadbeef")}}}));
}

// Changes memory, a property, the notification and the data callback, and detaches the mouse. It
// then checks that reset undoes all of it but keeps the event callback.
void DcSimTest::resetRestoresTheConfiguration() {
    unsigned char bytes[2] = {7, 7};
    unsigned char cell = 0;
    QCOMPARE(dc.write(kKeyboard, u"", kDeviceCallMagic, bytes, 2, 10), 0);
    QCOMPARE(dc.writeProp(kKeyboard, u"", kDeviceCallMagic, bytes, 2, 1), 0);
    QCOMPARE(dc.notify(kKeyboard, u"", kDeviceCallMagic, 0x0102, &cell, 0), 0);
    DeviceDataCallback dataCell = &onDeviceData;
    QCOMPARE(dc.onDeviceData(kKeyboard, u"/dev/hidraw-test0", kDeviceCallMagic, &dataCell), 0);
    QCOMPARE(dcsim({QStringLiteral("detach"), kMouseId}).exitCode, 0);
    recorder.clear();

    const ToolResult result = dcsim({QStringLiteral("reset")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    // The mouse came back, so the host hears of it.
    QCOMPARE(eventCodes(), std::vector<std::uint32_t>{kArrived});

    const QJsonObject state = simState();
    QVERIFY(state.value(QStringLiteral("dataCallback")).isNull());
    // The event callback registered in initTestCase survives the reset.
    QCOMPARE(state.value(QStringLiteral("eventCallback")).toBool(), true);
    const QJsonObject keyboard = deviceState(kKeyboardId);
    QCOMPARE(keyboard.value(QStringLiteral("memoryNonZeroBytes")).toInt(-1), 0);
    QCOMPARE(keyboard.value(QStringLiteral("properties"))
                 .toObject()
                 .value(QStringLiteral("1"))
                 .toString(),
             QStringLiteral("01"));
    QVERIFY(keyboard.value(QStringLiteral("lastNotification")).isNull());
    QCOMPARE(dc.deviceExist(kMouse), 0);
}

void DcSimTest::stateSurvivesARestart() {
    // A separate socket and state file keep the probes apart from this process's simulator.
    const QProcessEnvironment environment = probeEnvironment(QStringLiteral("restart"));
    const QString probe = QStringLiteral(DCSIM_PROBE_PATH);
    // The first process exits right after writing: the state is written on the way out.
    ToolResult first =
        runTool(probe, {"write", "4660", "deadbeef", "writeprop", "7", "0102"}, environment);
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    // 4660 is 0x1234; the probe prints ok for each of its two operations.
    QCOMPARE(first.out, QStringLiteral("ok\nok\n"));

    ToolResult second = runTool(
        probe, {"read", "4658", "8", "readprop", "7", "4", "readprop", "2", "2"}, environment);
    QVERIFY2(second.exitCode == 0, qPrintable(second.err));
    // The second probe reads 8 bytes from 4658, two before the write: two zero bytes, the four
    // written bytes, then two zeros. It also reads property 7 padded to 4 bytes and the configured
    // property 2.
    QCOMPARE(second.out, QStringLiteral("0000deadbeef0000\n01020000\n03e8\n"));
    // The probe's socket file is gone after it exits.
    QVERIFY(!QFile::exists(environment.value(QStringLiteral("DC_SIM_SOCKET"))));
}

void DcSimTest::changedConfigurationStartsAfresh() {
    QProcessEnvironment environment = probeEnvironment(QStringLiteral("changed"));
    const QString probe = QStringLiteral(DCSIM_PROBE_PATH);
    // The first probe writes ff at address 0, and a second one reads it back from the saved state.
    QCOMPARE(runTool(probe, {"write", "0", "ff"}, environment).exitCode, 0);
    QCOMPARE(runTool(probe, {"read", "0", "1"}, environment).out, QStringLiteral("ff\n"));

    const QString changed =
        writeJsonFile(QStringLiteral("changed.json"),
                      QByteArray(kTestConfig).replace("K1TEST000001", "K1TEST000002"));
    // A configuration that differs only in one SN makes the saved state unusable. The probe starts
    // from the configuration, reads 00 and says so on standard error.
    environment.insert(QStringLiteral("DC_SIM_CONFIG"), changed);
    const ToolResult result = runTool(probe, {"read", "0", "1"}, environment);
    QCOMPARE(result.out, QStringLiteral("00\n"));
    QVERIFY2(result.err.contains(QLatin1String("another configuration")), qPrintable(result.err));
}

void DcSimTest::shippedConfigurationListsKeyboardAndMouse() {
    QProcessEnvironment environment = probeEnvironment(QStringLiteral("shipped"));
    environment.remove(QStringLiteral("DC_SIM_CONFIG"));  // the copy beside libdc.so
    // Without DC_SIM_CONFIG, list prints DeviceID, HardwareID and Version for each device,
    // separated by |.
    const ToolResult result =
        runTool(QStringLiteral(DCSIM_PROBE_PATH), {"list", "readprop", "16", "6"}, environment);
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QCOMPARE(result.out, QStringLiteral("KRV-K1|HID\\Vid_04d9&Pid_a0f1|1.0.0\n"
                                        "KRV-M1|HID\\Vid_04d9&Pid_a0f2|1.0.0\n"
                                        "4b52562d4b31\n"));
}

// The device descriptions are looked up in view/devices beside the library, and the keyboard's
// description supplies a pollingRate of 1000.
void DcSimTest::descriptionsComeFromBesideTheLibrary() {
    const QJsonObject state = simState();
    const QString expected = QFileInfo(QStringLiteral(DC_LIBRARY_PATH))
                                 .absoluteDir()
                                 .filePath(QStringLiteral("view/devices"));
    QCOMPARE(state.value(QStringLiteral("descriptions")).toString(), expected);
    QVERIFY(state.value(QStringLiteral("descriptionsError")).isNull());
    const QJsonObject keyboard = deviceState(kKeyboardId);
    QCOMPARE(keyboard.value(QStringLiteral("description")).toString(), QStringLiteral("KRV-K1.js"));
    QVERIFY2(keyboard.value(QStringLiteral("descriptionError")).isNull(),
             qPrintable(keyboard.value(QStringLiteral("descriptionError")).toString()));
    QCOMPARE(keyboard.value(QStringLiteral("settings"))
                 .toObject()
                 .value(QStringLiteral("pollingRate"))
                 .toInt(),
             1000);
}

// The keyboard image of 4000 bytes ends on a block boundary, so its last block is empty, and its
// version counts up to 1.0.1. The mouse image of 65849 bytes is the largest bornRom accepts, and
// its version becomes the configured 2.0.0.
void DcSimTest::firmwareUpdate_data() {
    QTest::addColumn<QString>("hardwareId");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("newVersion");
    QTest::newRow("keyboard, size a multiple of 2000, version counted up")
        << kKeyboardId << 4000 << "1.0.1";
    QTest::newRow("mouse, largest image, configured version") << kMouseId << 65849 << "2.0.0";
}

void DcSimTest::firmwareUpdate() {
    QFETCH(QString, hardwareId);
    QFETCH(int, size);
    QFETCH(QString, newVersion);
    const char16_t* id = reinterpret_cast<const char16_t*>(hardwareId.utf16());
    const char16_t* boot = kBootLoaderHardwareId;
    const int m = kDeviceCallMagic;

    // Memory written before the update must still be there afterwards.
    unsigned char kept[3] = {0x11, 0x22, 0x33};
    QCOMPARE(dc.write(id, u"", m, kept, 3, 0x300), 0);

    unsigned char cell = 0;
    QCOMPARE(dc.reset(id, u"", m, 0x0001u, &cell, 0), 0);
    QVERIFY(dc.deviceExist(id) != 0);  // gone at once
    // The removal and the boot-loader arrival come later, on another thread.
    QTRY_COMPARE_WITH_TIMEOUT(eventCodes(), (std::vector<std::uint32_t>{kRemoved, kArrived}),
                              kWaitMs);
    QVERIFY(recorder.allOnOtherThreads());
    QCOMPARE(dc.deviceExist(boot), 0);

    // Listed once, as the same device under the boot-loader id.
    std::vector<unsigned char> list(DeviceList::kSize);
    QCOMPARE(enumerate(list.data()), 0);
    // Still two records: the device is listed once, under the boot-loader id.
    QCOMPARE(listedCount(list.data()), 2);
    QStringList ids;
    for (int i = 0; i < 2; ++i) {
        ids << wideField(list.data() + 2 + i * DeviceRecord::kSize, DeviceRecord::kHardwareIdOffset,
                         510);
    }
    QVERIFY(ids.contains(kBootLoaderId));
    QVERIFY(!ids.contains(hardwareId));

    // A boot loader only takes firmware calls, and blocks only after an erase.
    const QByteArray image = randomBytes(size, static_cast<quint32>(size));
    std::vector<unsigned char> block(kDeviceBufferSize);
    // In boot-loader mode memory reads fail, and blocks are refused until eraseRom.
    QVERIFY(dc.read(boot, u"", m, block.data(), 4, 0) != 0);
    QVERIFY(dc.bornRom(boot, u"", m, block.data(), 16, 0) != 0);
    QCOMPARE(dc.eraseRom(boot, u"", m), 0);

    // Blocks as the client sends them: n / 2000 + 1 of them, the last one possibly empty.
    for (int i = 0; i <= size / kFirmwareBlockSize; ++i) {
        // For 65849 bytes there are 33 blocks, the last at offset 64000 with 1849 bytes. For 4000
        // bytes the offsets are 0, 2000 and 4000, and the last block has length 0.
        const int offset = i * kFirmwareBlockSize;
        const int length = std::min(kFirmwareBlockSize, size - offset);
        // The block is zeroed first so bytes past length never carry data from the previous block.
        std::fill(block.begin(), block.end(), 0);
        std::memcpy(block.data(), image.constData() + offset, static_cast<std::size_t>(length));
        QCOMPARE(dc.bornRom(boot, u"", m, block.data(), length, offset), 0);
    }
    // Refused: a block longer than kFirmwareBlockSize, a negative offset, an end beyond the
    // capacity and a null buffer.
    QVERIFY(dc.bornRom(boot, u"", m, block.data(), kFirmwareBlockSize + 1, 0) != 0);
    QVERIFY(dc.bornRom(boot, u"", m, block.data(), 1, -1) != 0);
    QVERIFY(dc.bornRom(boot, u"", m, block.data(), 2, 65848) != 0);  // past the capacity
    QVERIFY(dc.bornRom(boot, u"", m, nullptr, 1, 0) != 0);

    // The image's CRC-32, which the state reports as 0x followed by eight lowercase hex digits.
    const std::uint32_t crc = crc32Of(image);
    const QJsonObject written =
        deviceState(hardwareId).value(QStringLiteral("firmwareImage")).toObject();
    QCOMPARE(written.value(QStringLiteral("size")).toInt(), size);
    QCOMPARE(written.value(QStringLiteral("crc32")).toString(),
             QStringLiteral("0x%1").arg(crc, 8, 16, QLatin1Char('0')));

    // checkRom passes only with the right size, checksum and magic. Flipping the lowest bit of the
    // CRC or dropping one byte is enough to make it fail.
    QVERIFY(dc.checkRom(boot, u"", m, static_cast<std::uint32_t>(size), crc ^ 1u) != 0);
    QVERIFY(dc.checkRom(boot, u"", m, static_cast<std::uint32_t>(size - 1), crc) != 0);
    QVERIFY(dc.checkRom(boot, u"", m + 1, static_cast<std::uint32_t>(size), crc) != 0);
    QCOMPARE(dc.checkRom(boot, u"", m, static_cast<std::uint32_t>(size), crc), 0);

    recorder.clear();
    // Finishing restarts the device: the boot-loader id goes at once, and the removal and arrival
    // events follow.
    QCOMPARE(dc.finishUpdateRom(boot, u"", m), 0);
    QVERIFY(dc.deviceExist(boot) != 0);
    QTRY_COMPARE_WITH_TIMEOUT(eventCodes(), (std::vector<std::uint32_t>{kRemoved, kArrived}),
                              kWaitMs);
    QCOMPARE(dc.deviceExist(id), 0);
    QVERIFY(dc.deviceExist(boot) != 0);

    QCOMPARE(enumerate(list.data()), 0);
    for (int i = 0; i < 2; ++i) {
        const unsigned char* record = list.data() + 2 + i * DeviceRecord::kSize;
        // The updated device is found under its own id again and must carry the new version.
        if (wideField(record, DeviceRecord::kHardwareIdOffset, 510) == hardwareId) {
            QCOMPARE(field(record, DeviceRecord::kVersionOffset, 17),
                     padded(newVersion.toLatin1(), 17));
        }
    }
    QCOMPARE(deviceState(hardwareId).value(QStringLiteral("Version")).toString(), newVersion);
    // Memory went through the update untouched.
    unsigned char readBack[3] = {};
    QCOMPARE(dc.read(id, u"", m, readBack, 3, 0x300), 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(readBack), 3), QByteArray::fromHex("112233"));
}

void DcSimTest::checkValueIsZlibCrc32() {
    enterBootLoader(kKeyboard);
    if (QTest::currentTestFailed()) {
        return;
    }
    const char16_t* boot = kBootLoaderHardwareId;
    QCOMPARE(dc.eraseRom(boot, u"", kDeviceCallMagic), 0);
    unsigned char block[kDeviceBufferSize] = {};
    // The nine ASCII digits are sent as one block.
    std::memcpy(block, "123456789", 9);
    QCOMPARE(dc.bornRom(boot, u"", kDeviceCallMagic, block, 9, 0), 0);
    // The standard check value of CRC-32 (zlib's crc32) for "123456789".
    QCOMPARE(dc.checkRom(boot, u"", kDeviceCallMagic, 9, 0xCBF43926u), 0);
}

void DcSimTest::unverifiedImageKeepsTheBootLoader() {
    enterBootLoader(kMouse);
    if (QTest::currentTestFailed()) {
        return;
    }
    const char16_t* boot = kBootLoaderHardwareId;
    unsigned char block[kDeviceBufferSize] = {1, 2, 3};
    QCOMPARE(dc.eraseRom(boot, u"", kDeviceCallMagic), 0);
    QCOMPARE(dc.bornRom(boot, u"", kDeviceCallMagic, block, 3, 0), 0);
    // A zero checksum does not match, so the image stays unverified.
    QVERIFY(dc.checkRom(boot, u"", kDeviceCallMagic, 3, 0) != 0);

    // finishUpdateRom is then refused: the device stays in boot-loader mode with its old version,
    // and no event fires.
    QVERIFY(dc.finishUpdateRom(boot, u"", kDeviceCallMagic) != 0);
    QCOMPARE(dc.deviceExist(boot), 0);
    const QJsonObject mouse = deviceState(kMouseId);
    QCOMPARE(mouse.value(QStringLiteral("bootLoader")).toBool(), true);
    QCOMPARE(mouse.value(QStringLiteral("Version")).toString(), QStringLiteral("1.0.0"));
    QVERIFY(eventCodes().empty());
}

void DcSimTest::updateWithoutEraseKeepsTheOldProgram() {
    enterBootLoader(kMouse);
    if (QTest::currentTestFailed()) {
        return;
    }
    // Without an erase, finishing restarts the device with its old program and version.
    QCOMPARE(dc.finishUpdateRom(kBootLoaderHardwareId, u"", kDeviceCallMagic), 0);
    QTRY_COMPARE_WITH_TIMEOUT(eventCodes(), (std::vector<std::uint32_t>{kRemoved, kArrived}),
                              kWaitMs);
    QCOMPARE(dc.deviceExist(kMouse), 0);
    QCOMPARE(deviceState(kMouseId).value(QStringLiteral("Version")).toString(),
             QStringLiteral("1.0.0"));
}

void DcSimTest::onlyOneDeviceInBootLoader() {
    enterBootLoader(kKeyboard);
    if (QTest::currentTestFailed()) {
        return;
    }
    unsigned char cell = 0;
    // While the keyboard is in boot-loader mode the mouse cannot enter it too; the mouse stays
    // present and in normal mode.
    QVERIFY(dc.reset(kMouse, u"", kDeviceCallMagic, 0x0001u, &cell, 0) != 0);
    QCOMPARE(dc.deviceExist(kMouse), 0);
    QCOMPARE(deviceState(kMouseId).value(QStringLiteral("bootLoader")).toBool(), false);
}

// The user folders point into a temporary folder for the whole run.
int main(int argc, char** argv) {
    // Static, so that it is removed only after the library's exit-time state write.
    static QTemporaryDir root;
    if (!root.isValid()) {
        return 1;
    }
    // Every user folder variable points at the same root, set before QCoreApplication exists and
    // before initTestCase loads the library.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                             "XDG_RUNTIME_DIR", "TMPDIR"}) {
        qputenv(name, QFile::encodeName(root.path()));
    }
    QCoreApplication app(argc, argv);
    DcSimTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dcsim.moc"
