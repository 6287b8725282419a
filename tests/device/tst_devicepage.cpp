// The device commands and events end to end: the real client runs as a process in a private
// application directory with the device simulator as its libdc.so, the test drives the real
// page's window.cefQuery over the DevTools protocol and looks at the devices with dcsim. One
// client serves most cases; `dcsim reset` returns the devices to the configuration before each.

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QtTest>
#include <memory>
#include <optional>

#include "BuiltClientAppDir.h"
#include "ClientTestMacros.h"
#include "DevToolsClient.h"
#include "DeviceCommandCases.h"
#include "RunningClient.h"
#include "TestEnvironment.h"
#include "base/HexBytes.h"

namespace {

// The hardware ids of the two devices in the shipped simulator configuration. Tests pick the
// "other" device by comparing against these, so a case on one device can check that the second
// stayed as the reset left it. The doubled backslash in the literal leaves one backslash in the
// string.
const QString kKeyboardId = QStringLiteral("HID\\Vid_04d9&Pid_a0f1");
const QString kMouseId = QStringLiteral("HID\\Vid_04d9&Pid_a0f2");
// The memory size of each simulated device as the tests model it. memoryWith builds the whole
// expected memory at this size, and largestTransferIsAccepted writes 2048 bytes at 0xf800, which
// ends exactly here (0xf800 + 0x800 = 0x10000).
constexpr int kMemorySize = 65536;

// Devices plugged in by `dcsim attach`; conf.xml has no product entry for them.
QJsonObject attachedX9() {
    // initTestCase writes these members to attach-x9.json for `dcsim attach`. They are the six
    // members a listed device carries before the product members are added, so
    // listedWithoutProduct only has to add the other six.
    return {{"DeviceID", "KRV-X9"},
            {"Version", "2.1.0"},
            {"SN", "X9SIM0000001"},
            {"MASK", "03"},
            {"DevicePath", "/dev/hidraw-sim9"},
            {"HardwareID", "HID\\Vid_04d9&Pid_a0f9"}};
}

// Pads to a length counted in UTF-16 units, not UTF-8 bytes. For example, a 15-unit start with 255
// units gives 240 fill characters. Because the start holds non-ASCII characters, the UTF-8 form of
// the result is longer than 255 bytes.
QString padded(const QString& start, QChar fill, int units) {
    return start + QString(units - start.size(), fill);
}

// Every record text at its longest: 40, 17, 14 and 2 bytes of UTF-8 (no room for a terminator)
// and 255 UTF-16 units, with characters beyond ASCII.
QJsonObject attachedLongest() {
    // The DeviceID is measured in UTF-8 bytes instead. This start is 4 ASCII bytes, two 3-byte
    // characters and a hyphen, 11 bytes in all, so 29 'L' characters bring it to exactly 40 bytes.
    const QString deviceIdStart = QStringLiteral("KRV-键盘-");
    const QString deviceId =
        deviceIdStart + QString(40 - deviceIdStart.toUtf8().size(), QLatin1Char('L'));
    // The hardware id and device path are padded by UTF-16 units through padded(). Only the
    // DeviceID is sized by its UTF-8 bytes.
    return {
        {"DeviceID", deviceId},
        {"Version", "10.200.3000.40000"},
        {"SN", "LONGSN00000001"},
        {"MASK", "ff"},
        {"DevicePath", padded(QStringLiteral("/dev/hidraw-长-"), QLatin1Char('p'), 255)},
        {"HardwareID", padded(QStringLiteral("HID\\Vid_04d9&Pid_a0fe&Ω-"), QLatin1Char('h'), 255)}};
}

// What "getDevicesList" reports for a device without a product entry.
QJsonObject listedWithoutProduct(QJsonObject device) {
    // A device with no conf entry is listed with these six members present as empty strings. With
    // the six record members that makes the 12 members the other cases count.
    for (const char* member :
         {"timestamp", "productType", "productName", "productCN", "description", "device"}) {
        device.insert(QLatin1String(member), "");
    }
    return device;
}

// Adjacent raw literals join into one element that describes only KRV-K1. productMembersFollowConf
// pairs it with no mouse entry to show that a device without a matching entry gets empty product
// members.
const char kKeyboardEntry[] =
    R"(<conf deviceId="KRV-K1"><info name="产品信息" productType="keyboard" )"
    R"(productName="Korvanite K1" productCN="Korvanite K1 机械游戏键盘" )"
    R"(description="Full-size mechanical gaming keyboard with per-key RGB lighting" )"
    R"(device="keyboard" /></conf>)";
// The mouse counterpart of kKeyboardEntry, used alone in the "mouse entry only" row.
const char kMouseEntry[] =
    R"(<conf deviceId="KRV-M1"><info name="产品信息" productType="mouse" )"
    R"(productName="Korvanite M1" productCN="Korvanite M1 游戏鼠标" )"
    R"(description="Wired gaming mouse with adjustable DPI and programmable buttons" )"
    R"(device="mouse" /></conf>)";

// Wraps the given conf elements in a complete listing: a root element with a client element ahead
// of the entries. The const char arrays convert to QByteArray when passed here.
QByteArray confListing(const QByteArray& entries) {
    return QByteArrayLiteral(
               "<?xml version=\"1.0\"?>\n<root>\n"
               "<client autoStart=\"false\" showConf=\"\" testTool=\"\" closeFunc=\"closeapp\" "
               "language=\"\" clientSize=\"1200,760\" version=\"1.0.0\" />\n") +
           entries + QByteArrayLiteral("\n</root>\n");
}

// Builds an address-based command with an always-empty DevicePath. PARAMSIZE is a JSON value so
// rows can pass a number, while the address is text. A caller that needs another address form
// replaces PARAMADDRESS afterwards, as macroWritesOnlyIntoEmptyAreas does.
QJsonObject transfer(const QString& funcname, const QString& hardwareId, const QJsonValue& size,
                     const QString& address) {
    return {{"funcname", funcname},
            {"HardwareID", hardwareId},
            {"DevicePath", ""},
            {"PARAMSIZE", size},
            {"PARAMADDRESS", address}};
}

// The writing form of transfer: PARAMDATA is the comma-separated byte list to write.
QJsonObject transfer(const QString& funcname, const QString& hardwareId, const QJsonValue& size,
                     const QString& address, const QString& data) {
    QJsonObject request = transfer(funcname, hardwareId, size, address);
    request.insert("PARAMDATA", data);
    return request;
}

// Property commands address a property with PARAMID instead of PARAMADDRESS. The id is a JSON
// value so a row can give a number or decimal text.
QJsonObject propertyRequest(const QString& funcname, const QString& hardwareId,
                            const QJsonValue& size, const QJsonValue& id) {
    return {{"funcname", funcname},
            {"HardwareID", hardwareId},
            {"DevicePath", ""},
            {"PARAMSIZE", size},
            {"PARAMID", id}};
}

// A shared case's members as the page sends them to the device.
QJsonObject withDevice(const QString& funcname, const QString& hardwareId, QJsonObject members) {
    // These three are inserted after the case's own members, so they win over any member of the
    // same name that a shared case carries.
    members.insert("funcname", funcname);
    members.insert("HardwareID", hardwareId);
    members.insert("DevicePath", "");
    return members;
}

// Takes the request by value and returns the copy without the member. The missing-member rows use
// it to drop exactly one member from an otherwise complete request.
QJsonObject without(QJsonObject request, const QString& member) {
    request.remove(member);
    return request;
}

// The full expected device memory: all zeros except the given bytes at the address. replace keeps
// the length at kMemorySize while the bytes fit inside it.
QByteArray memoryWith(int address, const QByteArray& bytes) {
    QByteArray memory(kMemorySize, '\0');
    memory.replace(address, bytes.size(), bytes);
    return memory;
}

// QByteArray::toHex gives lower-case hex. The comparison with the digest in `dcsim state` holds
// only while that is reported in the same form.
QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Counts the bytes that are not zero. For example, memoryWith(0x20, 4d 31) gives 65536 - 65534 =
// 2.
int nonZeroBytes(const QByteArray& bytes) {
    return static_cast<int>(bytes.size() - bytes.count('\0'));
}

// Returns an empty object when no device has the id. Its members then read as undefined, so
// memoryDescription shows an empty digest and 0 and the comparison fails with a readable message.
QJsonObject deviceIn(const QJsonObject& state, const QString& hardwareId) {
    for (const QJsonValue& device : state.value("devices").toArray()) {
        if (device.toObject().value("HardwareID").toString() == hardwareId) {
            return device.toObject();
        }
    }
    return {};
}

// The memory digest and non-zero count of a device whose memory is `memory`.
QString memoryDescription(const QByteArray& memory) {
    // `dcsim state` reports only a digest and a non-zero count per device, so the expected memory
    // is reduced to the same text. The count makes a mismatch easier to read than two digests
    // alone.
    return QStringLiteral("%1 / %2 non-zero").arg(sha256(memory)).arg(nonZeroBytes(memory));
}

// The same text built from a device object of `dcsim state`, to compare against the overload
// above.
QString memoryDescription(const QJsonObject& device) {
    return QStringLiteral("%1 / %2 non-zero")
        .arg(device.value("memorySha256").toString())
        .arg(device.value("memoryNonZeroBytes").toInt());
}

// Keeps the list's order, so comparisons against it also check the order in which devices are
// listed.
QStringList deviceIds(const QJsonArray& devices) {
    QStringList ids;
    for (const QJsonValue& device : devices) {
        ids.append(device.toObject().value("DeviceID").toString());
    }
    return ids;
}

// The devices the page gets from "getDevicesList"; nothing when the answer is not a list.
std::optional<QJsonArray> listedDevices(RunningClient& client, QString* error) {
    // The reply's text member holds the device list as a JSON document inside a string, so it is
    // parsed a second time here.
    const QJsonObject reply = client.ask({{"funcname", "getDevicesList"}});
    const QJsonDocument document = QJsonDocument::fromJson(reply.value("text").toString().toUtf8());
    // error is written only on failure. Callers print it with QVERIFY2 only when nothing is
    // returned.
    if (reply.value("state") != "success" || !document.isArray()) {
        *error = compactJson(reply);
        return std::nullopt;
    }
    return document.array();
}

std::optional<QJsonObject> simState(RunningClient& client, QString* error) {
    // Runs `dcsim state` against this client's application directory. Its standard output has to
    // be one JSON object.
    const ClientAppDir::DcsimResult result = client.dir().runDcsim({"state"});
    const QJsonDocument document = QJsonDocument::fromJson(result.out.toUtf8());
    if (result.exitCode != 0 || !document.isObject()) {
        *error = QStringLiteral("dcsim state: exit %1, %2").arg(result.exitCode).arg(result.err);
        return std::nullopt;
    }
    return document.object();
}

// simConfigFile is always set to the shipped configuration, whatever the overrides hold. Every
// client here therefore starts from the devices that initTestCase checks.
std::unique_ptr<ClientAppDir> appDir(
    const ClientAppDir::Options& overrides = ClientAppDir::Options()) {
    ClientAppDir::Options options = overrides;
    options.simConfigFile = QStringLiteral(DC_SIM_SHIPPED_CONFIG);
    return builtClientAppDir(options);
}

}  // namespace

// Fails the current case with dcsim's exit code and standard error when the command does not exit
// with 0. The do/while(false) lets the macro stand as one statement before a semicolon.
#define DCSIM_OK(client, ...)                                                                 \
    do {                                                                                      \
        const ClientAppDir::DcsimResult dcsimResult = (client).dir().runDcsim({__VA_ARGS__}); \
        QVERIFY2(dcsimResult.exitCode == 0, qPrintable(QStringLiteral("dcsim: exit %1: %2")   \
                                                           .arg(dcsimResult.exitCode)         \
                                                           .arg(dcsimResult.err)));           \
    } while (false)

// Declares the variable named by `state` in the enclosing scope, outside the do block, so the
// caller can use it afterwards. A second use in the same scope needs its own braces, which is why
// macroWritesOnlyIntoEmptyAreas wraps its checks in blocks.
#define SIM_STATE(client, state)                                                 \
    QJsonObject state;                                                           \
    do {                                                                         \
        QString stateError;                                                      \
        const std::optional<QJsonObject> read = simState((client), &stateError); \
        QVERIFY2(read, qPrintable(stateError));                                  \
        state = *read;                                                           \
    } while (false)

// One shared client (m_main) serves most cases and is reset through dcsim before each of them. The
// client without a device library is created on first use.
class DevicePageTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls initTestCase once before the first case, init before and cleanup after every
    // case or row, and cleanupTestCase at the end.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void deviceListCarriesTheShippedDevices();
    // Each _data slot fills the table that its same-named case reads with QFETCH, and the case
    // runs once per row.
    void productMembersFollowConf_data();
    void productMembersFollowConf();
    void unparsableConfFailsANonEmptyList();
    void memoryWritesReachTheDevice_data();
    void memoryWritesReachTheDevice();
    void largestTransferIsAccepted();
    void propertiesRoundTrip_data();
    void propertiesRoundTrip();
    void notifyReachesTheDevice_data();
    void notifyReachesTheDevice();
    void macroWritesOnlyIntoEmptyAreas_data();
    void macroWritesOnlyIntoEmptyAreas();
    void deviceChangesReachThePageOnce_data();
    void deviceChangesReachThePageOnce();
    void everyFifthDeviceEventReachesThePage();
    void deviceDataReachesThePage_data();
    void deviceDataReachesThePage();
    void requestMissingAMemberIsNeverAnswered_data();
    void requestMissingAMemberIsNeverAnswered();
    void oversizeTransfersAreRefused_data();
    void oversizeTransfersAreRefused();
    void clientWithoutDeviceLibrary_data();
    void clientWithoutDeviceLibrary();

private:
    // m_main is set in initTestCase and released in cleanupTestCase. init and cleanup call this
    // for every case, including those that run their own client.
    RunningClient& main() { return *m_main; }

    // Created by initTestCase and shared by every case that is not in init's own-client list.
    std::unique_ptr<RunningClient> m_main;
    // Created by the first row of clientWithoutDeviceLibrary and kept for the later rows.
    // cleanupTestCase releases it before m_main.
    std::unique_ptr<RunningClient> m_noLibrary;
    // Device files for `dcsim attach`, by name.
    QMap<QString, QString> m_attachFiles;
    // The devices as `dcsim reset` left them, and the page events seen before the case.
    QJsonArray m_resetDevices;
    // The number of page events logged before the case began. events(m_eventMark) therefore yields
    // only the events the case itself caused.
    int m_eventMark = 0;
};

// The shared client starts in a fresh application directory from appDir(), with the shipped
// simulator configuration.
void DevicePageTest::initTestCase() {
    m_main = std::make_unique<RunningClient>(appDir());
    START_CLIENT(main());

    // The cases rely on the shipped simulator configuration.
    SIM_STATE(main(), state);
    // A null configError is taken to mean the shipped configuration loaded without error.
    QVERIFY2(state.value("configError").isNull(), qPrintable(compactJson(state)));
    // everyFifthDeviceEventReachesThePage and the "five callbacks" reasoning in
    // deviceChangesReachThePageOnce rely on exactly five events per change.
    QCOMPARE(state.value("eventsPerChange").toInt(), 5);
    // The device-event cases need the simulator to report an event callback.
    QVERIFY(state.value("eventCallback").toBool());

    // The keys name both the files (attach-x9.json, attach-longest.json) and the placeholders <x9>
    // and <longest> that deviceChangesReachThePageOnce replaces with the file paths.
    const QMap<QString, QJsonObject> devices = {{"x9", attachedX9()},
                                                {"longest", attachedLongest()}};
    for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
        const QString path = main().dir().rootPath() + "/attach-" + it.key() + ".json";
        const QByteArray json = QJsonDocument(it.value()).toJson();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Checks the whole document was written, so a short write cannot leave an attach file that
        // dcsim then fails to read.
        QVERIFY(file.write(json) == json.size());
        file.close();
        m_attachFiles.insert(it.key(), path);
    }
}

void DevicePageTest::cleanupTestCase() {
    m_noLibrary.reset();
    m_main.reset();
}

// Brings the shared client back to the reset configuration and records the event mark before every
// case that uses it.
void DevicePageTest::init() {
    // These cases start a client of their own and leave the shared one alone.
    static const QStringList ownClient = {"productMembersFollowConf",
                                          "unparsableConfFailsANonEmptyList",
                                          "clientWithoutDeviceLibrary"};
    // These cases return before any reset. m_resetDevices and m_eventMark keep the values of the
    // case before, which these cases do not read.
    if (ownClient.contains(QLatin1String(QTest::currentTestFunction()))) {
        return;
    }
    // A client that ended in an earlier case would make every later check fail. This stops the
    // case at once, and cleanup prints the client's output.
    QVERIFY2(main().isRunning(), "the client has ended; its output follows");
    // Restores the simulator's devices, their memory and properties to the configuration before
    // the case acts.
    DCSIM_OK(main(), "reset");
    // A query answered after the reset's events: whatever the reset raised has reached the page.
    QString error;
    // A query answered after the reset's events: whatever the reset raised has reached the page.
    QVERIFY2(listedDevices(main(), &error), qPrintable(error));
    SIM_STATE(main(), state);
    m_resetDevices = state.value("devices").toArray();
    // The reset configuration holds exactly the keyboard and the mouse. The "other device" checks
    // assume this.
    QCOMPARE(m_resetDevices.size(), 2);
    // Taken after the listing above, so no event from the reset is counted against the case.
    m_eventMark = main().eventCount();
    QVERIFY(m_eventMark >= 0);
}

// On failure, prints the last 4000 characters of each client's output, or all of it when it is
// shorter.
void DevicePageTest::cleanup() {
    if (QTest::currentTestFailed()) {
        qWarning().noquote() << "client output:\n" << main().output().right(4000);
        if (m_noLibrary) {
            qWarning().noquote() << "output of the client without a device library:\n"
                                 << m_noLibrary->output().right(4000);
        }
    }
}

// Checks both the content and the exact text form of the list the page receives.
void DevicePageTest::deviceListCarriesTheShippedDevices() {
    const QJsonObject reply = main().ask({{"funcname", "getDevicesList"}});
    QCOMPARE(reply.value("state").toString(), QStringLiteral("success"));
    const QString text = reply.value("text").toString();
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    QVERIFY2(document.isArray(), qPrintable(text));
    // QJsonObject keeps its members sorted by key, so equality with this re-serialisation means
    // the client sent compact JSON with its members in that sorted order.
    QCOMPARE(text, QString::fromUtf8(document.toJson(QJsonDocument::Compact)));

    // The keyboard is expected first. The loop compares by position, so the listing order is
    // checked too.
    const QJsonArray expected = {
        QJsonObject{
            {"DeviceID", "KRV-K1"},
            {"DevicePath", "/dev/hidraw-sim0"},
            {"HardwareID", kKeyboardId},
            {"SN", "K1SIM0000001"},
            {"Version", "1.0.0"},
            {"MASK", "01"},
            {"timestamp", ""},
            {"productType", "keyboard"},
            {"productName", "Korvanite K1"},
            {"productCN", "Korvanite K1 机械游戏键盘"},
            {"description", "Full-size mechanical gaming keyboard with per-key RGB lighting"},
            {"device", "keyboard"}},
        QJsonObject{
            {"DeviceID", "KRV-M1"},
            {"DevicePath", "/dev/hidraw-sim1"},
            {"HardwareID", kMouseId},
            {"SN", "M1SIM0000001"},
            {"Version", "1.0.0"},
            {"MASK", "01"},
            {"timestamp", ""},
            {"productType", "mouse"},
            {"productName", "Korvanite M1"},
            {"productCN", "Korvanite M1 游戏鼠标"},
            {"description", "Wired gaming mouse with adjustable DPI and programmable buttons"},
            {"device", "mouse"}},
    };
    QCOMPARE(document.array().size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject device = document.array().at(i).toObject();
        // Exactly 12 members, so an extra member fails even when all the expected ones match.
        QCOMPARE(device.size(), 12);
        QCOMPARE(compactJson(device), compactJson(expected.at(i).toObject()));
    }
}

// Each row's conf.xml has an entry for one device only. That device gets its product members, and
// the other device gets five empty strings.
void DevicePageTest::productMembersFollowConf_data() {
    QTest::addColumn<QByteArray>("confXml");
    QTest::addColumn<QStringList>("keyboardProduct");
    QTest::addColumn<QStringList>("mouseProduct");

    const QStringList keyboard = {"keyboard", "Korvanite K1", "Korvanite K1 机械游戏键盘",
                                  "Full-size mechanical gaming keyboard with per-key RGB lighting",
                                  "keyboard"};
    const QStringList mouse = {"mouse", "Korvanite M1", "Korvanite M1 游戏鼠标",
                               "Wired gaming mouse with adjustable DPI and programmable buttons",
                               "mouse"};
    // Five empty strings, one per member in the order the case reads them.
    const QStringList empty = {"", "", "", "", ""};
    QTest::newRow("keyboard entry only") << confListing(kKeyboardEntry) << keyboard << empty;
    QTest::newRow("mouse entry only") << confListing(kMouseEntry) << empty << mouse;
}

// Runs its own client built from the row's conf.xml, so it neither uses nor disturbs the shared
// client.
void DevicePageTest::productMembersFollowConf() {
    QFETCH(QByteArray, confXml);
    QFETCH(QStringList, keyboardProduct);
    QFETCH(QStringList, mouseProduct);

    ClientAppDir::Options options;
    options.confXml = confXml;
    RunningClient client(appDir(options));
    START_CLIENT(client);

    QString error;
    const std::optional<QJsonArray> devices = listedDevices(client, &error);
    QVERIFY2(devices, qPrintable(error));
    // Both devices are listed whichever entries the conf holds. A missing entry empties the
    // product members but does not drop the device.
    QCOMPARE(deviceIds(*devices), QStringList({"KRV-K1", "KRV-M1"}));
    const QStringList members = {"productType", "productName", "productCN", "description",
                                 "device"};
    const QList<QStringList> expected = {keyboardProduct, mouseProduct};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject device = devices->at(i).toObject();
        QCOMPARE(device.size(), 12);
        QStringList product;
        for (const QString& member : members) {
            // Product members must be strings even when empty, never absent or null.
            QVERIFY2(device.value(member).isString(), qPrintable(member));
            product.append(device.value(member).toString());
        }
        QCOMPARE(product, expected.at(i));
        // The serial number comes from the device record, so it is unaffected by which conf
        // entries exist.
        QCOMPARE(device.value("SN").toString(),
                 i == 0 ? QStringLiteral("K1SIM0000001") : QStringLiteral("M1SIM0000001"));
    }
    client.stop();
}

// The conf.xml has only opening tags and is not well-formed. Listing must fail while devices are
// attached.
void DevicePageTest::unparsableConfFailsANonEmptyList() {
    ClientAppDir::Options options;
    options.confXml = QByteArrayLiteral("<root><conf deviceId=\"KRV-K1\">");
    RunningClient client(appDir(options));
    START_CLIENT(client);

    // The devices are present, so the client has to look their products up, and the unparsable
    // conf makes the whole listing fail.
    COMPARE_RECORD(client.ask({{"funcname", "getDevicesList"}}),
                   failureRecord("queryProfile load xml file failed!"));
    // Without devices there is nothing to look up, and the empty list is sent.
    DCSIM_OK(client, "detach", kKeyboardId);
    DCSIM_OK(client, "detach", kMouseId);
    COMPARE_RECORD(client.ask({{"funcname", "getDevicesList"}}), successRecord("[]"));
    client.stop();
}

// Rows come from the shared write cases, all on the keyboard, plus one row that writes into the
// mouse.
void DevicePageTest::memoryWritesReachTheDevice_data() {
    QTest::addColumn<QString>("hardwareId");
    QTest::addColumn<QJsonObject>("members");
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("written");

    for (const MemoryWriteCase& write : DeviceCommandCases::memoryWrites()) {
        QTest::newRow(qPrintable(write.name))
            << kKeyboardId << write.members << write.address << write.written;
    }
    // Writes two bytes at 0x20 on the mouse, so the case checks that the keyboard's memory stays
    // all zero.
    QTest::newRow("the mouse's own memory")
        << kMouseId
        << QJsonObject{{"PARAMSIZE", 2}, {"PARAMADDRESS", "0x20"}, {"PARAMDATA", "0x4d,0x31"}}
        << 0x20 << QByteArray::fromHex("4d31");
}

void DevicePageTest::memoryWritesReachTheDevice() {
    QFETCH(QString, hardwareId);
    QFETCH(QJsonObject, members);
    QFETCH(int, address);
    QFETCH(QByteArray, written);

    // The row's members are sent unchanged, with the command name and the device added by
    // withDevice.
    COMPARE_RECORD(main().ask(withDevice("writeByAddr", hardwareId, members)),
                   successRecord("writeByAddr success!"));

    SIM_STATE(main(), state);
    const QByteArray zero(kMemorySize, '\0');
    const QString other = hardwareId == kKeyboardId ? kMouseId : kKeyboardId;
    // The whole memory must equal zeros plus the written bytes. A write at a wrong address or of a
    // wrong length changes the digest or the count.
    QCOMPARE(memoryDescription(deviceIn(state, hardwareId)),
             memoryDescription(memoryWith(address, written)));
    // The other device must still be all zero, as the reset configuration leaves it.
    QCOMPARE(memoryDescription(deviceIn(state, other)), memoryDescription(zero));

    // Reading with the same members minus PARAMDATA uses the same size and address form as the
    // write did.
    QJsonObject read = withDevice("readByAddr", hardwareId, members);
    read.remove("PARAMDATA");
    COMPARE_RECORD(main().ask(read), successRecord(HexBytes::list(written)));
    // One byte more on each side: the neighbours stayed zero.
    if (address > 0 && address + written.size() < kMemorySize) {
        // Lower-case hex without padding, for example 0x1f for an address of 0x20.
        const QString around = QStringLiteral("0x%1").arg(address - 1, 0, 16);
        COMPARE_RECORD(
            main().ask(transfer("readByAddr", hardwareId, int(written.size()) + 2, around)),
            successRecord(HexBytes::list('\0' + written + '\0')));
    }
}

// 2048 bytes at 0xf800 end at 0x10000, the very end of the device memory.
void DevicePageTest::largestTransferIsAccepted() {
    QByteArray bytes(2048, '\0');
    QStringList items;
    for (int i = 0; i < bytes.size(); ++i) {
        // Values run 1 to 251 and repeat, never 0. Every byte then counts as non-zero, so the
        // count must be exactly 2048. For example, i = 250 gives 251 and i = 251 gives 1.
        bytes[i] = static_cast<char>(i % 251 + 1);
        // Items carry no zero padding, so byte 1 is sent as 0x1.
        items.append(QStringLiteral("0x%1").arg(i % 251 + 1, 0, 16));
    }
    COMPARE_RECORD(
        main().ask(transfer("writeByAddr", kKeyboardId, 2048, "0xf800", items.join(','))),
        successRecord("writeByAddr success!"));
    SIM_STATE(main(), state);
    QCOMPARE(memoryDescription(deviceIn(state, kKeyboardId)),
             memoryDescription(memoryWith(0xf800, bytes)));
    COMPARE_RECORD(main().ask(transfer("readByAddr", kKeyboardId, 2048, "0xf800")),
                   successRecord(HexBytes::list(bytes)));
    // A whole-buffer emptiness test sees the one taken byte at its far end.
    COMPARE_RECORD(main().ask(transfer("isPropEmpty", kKeyboardId, 2048, "0xf000")),
                   successRecord("true"));
    COMPARE_RECORD(main().ask(transfer("isPropEmpty", kKeyboardId, 2048, "0xf001")),
                   successRecord("false"));
}

// stored is the property's hex text as `dcsim state` reports it after the write. read is the reply
// to reading readSize bytes.
void DevicePageTest::propertiesRoundTrip_data() {
    QTest::addColumn<QString>("hardwareId");
    QTest::addColumn<QJsonValue>("id");
    QTest::addColumn<QString>("propertyKey");
    QTest::addColumn<int>("writeSize");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("readSize");
    QTest::addColumn<QString>("read");

    QTest::newRow("new property on the keyboard")
        << kKeyboardId << QJsonValue(7) << "7" << 3 << "0x11,0x22,0x33"
        << "112233" << 3 << "0x11,0x22,0x33";
    // The property holds one byte. Reading four gives that byte followed by three zeros.
    QTest::newRow("reading past the end gives zeros")
        << kKeyboardId << QJsonValue(8) << "8" << 1 << "0x44"
        << "44" << 4 << "0x44,0x00,0x00,0x00";
    // The mouse's property 3 ends up as exactly the two written bytes, whatever the reset
    // configuration held under that key.
    QTest::newRow("a shorter write shortens the property")
        << kMouseId << QJsonValue(3) << "3" << 2 << "0xaa,0x55"
        << "aa55" << 4 << "0xaa,0x55,0x00,0x00";
    // The id arrives as decimal text and is stored under key "16". The data items carry no 0x
    // prefix, yet are read back as 0x4d,0x32.
    QTest::newRow("id as decimal text") << kMouseId << QJsonValue("16") << "16" << 2 << "4d,32"
                                        << "4d32" << 2 << "0x4d,0x32";
}

void DevicePageTest::propertiesRoundTrip() {
    QFETCH(QString, hardwareId);
    QFETCH(QJsonValue, id);
    QFETCH(QString, propertyKey);
    QFETCH(int, writeSize);
    QFETCH(QString, data);
    QFETCH(QString, stored);
    QFETCH(int, readSize);
    QFETCH(QString, read);

    QJsonObject write = propertyRequest("writeDevicesProp", hardwareId, writeSize, id);
    write.insert("PARAMDATA", data);
    COMPARE_RECORD(main().ask(write), successRecord("writeDevicesProp success!"));

    SIM_STATE(main(), state);
    // The expected properties are the reset ones with the key inserted. insert replaces an
    // existing value, so any other changed or added property fails the comparison.
    QJsonObject expected = deviceIn(QJsonObject{{"devices", m_resetDevices}}, hardwareId)
                               .value("properties")
                               .toObject();
    expected.insert(propertyKey, stored);
    QCOMPARE(compactJson(deviceIn(state, hardwareId).value("properties").toObject()),
             compactJson(expected));
    const QString other = hardwareId == kKeyboardId ? kMouseId : kKeyboardId;
    // The whole other device must match its reset state, not just its properties.
    QCOMPARE(compactJson(deviceIn(state, other)),
             compactJson(deviceIn(QJsonObject{{"devices", m_resetDevices}}, other)));

    COMPARE_RECORD(main().ask(propertyRequest("readDevicesProp", hardwareId, readSize, id)),
                   successRecord(read));
}

// expectedType and expectedData are the byte values the simulator records for the device's last
// notification.
void DevicePageTest::notifyReachesTheDevice_data() {
    QTest::addColumn<QString>("hardwareId");
    QTest::addColumn<QJsonValue>("type");
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<int>("expectedType");
    QTest::addColumn<int>("expectedData");

    QTest::newRow("keyboard") << kKeyboardId << QJsonValue(3) << QJsonValue(1) << 3 << 1;
    QTest::newRow("mouse, numbers as text")
        << kMouseId << QJsonValue("4") << QJsonValue("200") << 4 << 200;
    // Only the low byte travels: 0x1ff becomes 0xff, and 258 (0x102) becomes 2.
    QTest::newRow("only the low byte of each travels")
        << kKeyboardId << QJsonValue(0x1ff) << QJsonValue(258) << 0xff << 2;
}

void DevicePageTest::notifyReachesTheDevice() {
    QFETCH(QString, hardwareId);
    QFETCH(QJsonValue, type);
    QFETCH(QJsonValue, data);
    QFETCH(int, expectedType);
    QFETCH(int, expectedData);

    COMPARE_RECORD(main().ask({{"funcname", "notifyDevice"},
                               {"HardwareID", hardwareId},
                               {"NotifyType", type},
                               {"NotifyData", data}}),
                   successRecord("notifyDevice success!"));
    SIM_STATE(main(), state);
    // The notified device records the type and data it received.
    QCOMPARE(compactJson(deviceIn(state, hardwareId).value("lastNotification").toObject()),
             compactJson({{"type", expectedType}, {"data", expectedData}}));
    const QString other = hardwareId == kKeyboardId ? kMouseId : kKeyboardId;
    // The other device received nothing, so its lastNotification stays null as the reset left it.
    QVERIFY(deviceIn(state, other).value("lastNotification").isNull());
}

// Rows differ only in how the address is written. addressValue is where the bytes must land.
void DevicePageTest::macroWritesOnlyIntoEmptyAreas_data() {
    QTest::addColumn<QJsonValue>("addressMember");
    QTest::addColumn<int>("addressValue");
    // What a taken area answers: the member's text as the request gave it.
    QTest::addColumn<QString>("takenReply");

    QTest::newRow("0x prefix") << QJsonValue("0x2000") << 0x2000 << "0x2000";
    QTest::newRow("bare hex") << QJsonValue("3a00") << 0x3a00 << "3a00";
    QTest::newRow("upper-case prefix and digits") << QJsonValue("0X4B00") << 0x4b00 << "0X4B00";
    // The JSON number 5000 lands at 0x5000, so its decimal digits are taken as hex. The taken-area
    // reply is the number's text, "5000".
    QTest::newRow("JSON number") << QJsonValue(5000) << 0x5000 << "5000";
}

void DevicePageTest::macroWritesOnlyIntoEmptyAreas() {
    QFETCH(QJsonValue, addressMember);
    QFETCH(int, addressValue);
    QFETCH(QString, takenReply);
    // The 16-byte macro holds only non-zero bytes, so every byte of it shows in the non-zero
    // count.
    const int size = 16;
    const QByteArray macro = QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10");
    const QByteArray zero(kMemorySize, '\0');
    // A request on the area, its address member exactly as the row gives it.
    const auto onArea = [&](const QString& funcname, const QString& data = QString()) {
        QJsonObject request = transfer(funcname, kKeyboardId, size, QString());
        request.insert("PARAMADDRESS", addressMember);
        if (!data.isNull()) {
            request.insert("PARAMDATA", data);
        }
        return request;
    };

    // The area starts empty after the reset, so the first macro write is accepted.
    COMPARE_RECORD(main().ask(onArea("isPropEmpty")), successRecord("true"));
    // An accepted macro write is answered with "true", not with a command-named success text.
    COMPARE_RECORD(main().ask(onArea("writeMacroByAddr", HexBytes::list(macro))),
                   successRecord("true"));
    {
        SIM_STATE(main(), state);
        QCOMPARE(memoryDescription(deviceIn(state, kKeyboardId)),
                 memoryDescription(memoryWith(addressValue, macro)));
    }

    // The area is taken: the answer is the address as sent, and nothing is written.
    COMPARE_RECORD(
        main().ask(onArea("writeMacroByAddr", DeviceCommandCases::repeatedItems("0x77", size))),
        successRecord(takenReply));
    COMPARE_RECORD(main().ask(onArea("isPropEmpty")), successRecord("false"));
    {
        SIM_STATE(main(), state);
        QCOMPARE(memoryDescription(deviceIn(state, kKeyboardId)),
                 memoryDescription(memoryWith(addressValue, macro)));
    }

    // Cleaning zeroes the area, so the emptiness test answers true and the whole memory is zero
    // again.
    COMPARE_RECORD(main().ask(onArea("cleanMacroByAddr")),
                   successRecord("cleanMacroByAddr success!"));
    COMPARE_RECORD(main().ask(onArea("isPropEmpty")), successRecord("true"));
    {
        SIM_STATE(main(), state);
        QCOMPARE(memoryDescription(deviceIn(state, kKeyboardId)), memoryDescription(zero));
    }

    // One byte at the far end of the area is enough to make it taken.
    const QString lastByte = QStringLiteral("0x%1").arg(addressValue + size - 1, 0, 16);
    COMPARE_RECORD(main().ask(transfer("writeByAddr", kKeyboardId, 1, lastByte, "0x01")),
                   successRecord("writeByAddr success!"));
    COMPARE_RECORD(main().ask(onArea("isPropEmpty")), successRecord("false"));
    // One non-zero byte at the far end is enough for the macro write to be refused.
    COMPARE_RECORD(main().ask(onArea("writeMacroByAddr", HexBytes::list(macro))),
                   successRecord(takenReply));
    SIM_STATE(main(), state);
    // Only the single byte written at the area's last address may be in memory.
    QCOMPARE(memoryDescription(deviceIn(state, kKeyboardId)),
             memoryDescription(memoryWith(addressValue + size - 1, QByteArray(1, '\1'))));
}

// dcsimArguments may name an attach file by placeholder. attached is empty for detach rows.
void DevicePageTest::deviceChangesReachThePageOnce_data() {
    QTest::addColumn<QStringList>("dcsimArguments");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QStringList>("devicesAfter");
    // For an attach: how "getDevicesList" reports the new device.
    QTest::addColumn<QJsonObject>("attached");

    // Attach rows expect one page event with code 1 and detach rows one with code 2, as the rows
    // give them.
    QTest::newRow("attach a third device")
        << QStringList{"attach", "<x9>"} << "devicesChanged [1]"
        << QStringList{"KRV-K1", "KRV-M1", "KRV-X9"} << listedWithoutProduct(attachedX9());
    // The longest device's DeviceID is built at run time, so the expected order takes it from the
    // same function.
    QTest::newRow("attach a device with every text at its longest")
        << QStringList{"attach", "<longest>"} << "devicesChanged [1]"
        << QStringList{"KRV-K1", "KRV-M1", attachedLongest().value("DeviceID").toString()}
        << listedWithoutProduct(attachedLongest());
    // Detaching one device leaves the other listed alone.
    QTest::newRow("detach the mouse") << QStringList{"detach", kMouseId} << "devicesChanged [2]"
                                      << QStringList{"KRV-K1"} << QJsonObject();
    QTest::newRow("detach the keyboard")
        << QStringList{"detach", kKeyboardId} << "devicesChanged [2]" << QStringList{"KRV-M1"}
        << QJsonObject();
}

void DevicePageTest::deviceChangesReachThePageOnce() {
    QFETCH(QStringList, dcsimArguments);
    QFETCH(QString, event);
    QFETCH(QStringList, devicesAfter);
    QFETCH(QJsonObject, attached);
    // Swaps <x9> and <longest> for the paths of the files written in initTestCase.
    for (auto it = m_attachFiles.cbegin(); it != m_attachFiles.cend(); ++it) {
        dcsimArguments.replaceInStrings("<" + it.key() + ">", it.value());
    }

    const ClientAppDir::DcsimResult result = main().dir().runDcsim(dcsimArguments);
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    // Waits up to ten seconds for the first event of the change.
    QTRY_VERIFY_WITH_TIMEOUT(!main().events(m_eventMark).isEmpty(), 10000);

    // The answer comes after every event raised before the query (the simulator has delivered
    // all five callbacks before dcsim returns), so the page's log is complete here.
    QString error;
    const std::optional<QJsonArray> devices = listedDevices(main(), &error);
    QVERIFY2(devices, qPrintable(error));
    // Exactly one event, although the simulator raised five callbacks for the change.
    QCOMPARE(main().events(m_eventMark), QStringList{event});
    QCOMPARE(deviceIds(*devices), devicesAfter);

    if (!attached.isEmpty()) {
        // An attached device has no conf entry, so it is listed last with empty product members.
        QCOMPARE(compactJson(devices->last().toObject()), compactJson(attached));
        // The attached device takes commands like the shipped ones.
        const QString id = attached.value("HardwareID").toString();
        // The attached device's own memory takes a write and gives the same two bytes back.
        COMPARE_RECORD(main().ask(transfer("writeByAddr", id, 2, "0x10", "0xbe,0xef")),
                       successRecord("writeByAddr success!"));
        COMPARE_RECORD(main().ask(transfer("readByAddr", id, 2, "0x10")),
                       successRecord("0xbe,0xef"));
    }
}

// With five events per change, the calls that are acted on here are 1 and 6.
void DevicePageTest::everyFifthDeviceEventReachesThePage() {
    // Calls 1 and 6 are acted on whatever their codes, and the page gets their low 16 bits; ten
    // calls leave the count where the following cases expect it.
    for (const char* code : {"0xabcdffff", "2", "3", "4", "5", "0x00010006", "7", "8", "9", "10"}) {
        // The low 16 bits of 0xabcdffff are 0xffff, reported as 65535, and those of 0x00010006 are
        // 6.
        DCSIM_OK(main(), "event", code);
    }
    QString error;
    // The answer to this listing comes after the ten events, so the page log is complete when
    // compared.
    QVERIFY2(listedDevices(main(), &error), qPrintable(error));
    QCOMPARE(main().events(m_eventMark),
             QStringList({"devicesChanged [65535]", "devicesChanged [6]"}));
}

// unplugFirst names a device to detach before the report. reporter is the device whose id must
// hold the data callback.
void DevicePageTest::deviceDataReachesThePage_data() {
    QTest::addColumn<QString>("unplugFirst");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("reporter");
    QTest::addColumn<QString>("event");

    QTest::newRow("report from the keyboard")
        << ""
        << "a1b2c3d4e5f6a7b8" << kKeyboardId << R"(onDeviceData ["a1b2c3d4e5f6a7b8"])";
    // The page receives the report's bytes as lower-case hex.
    QTest::newRow("upper-case digits arrive in lower case")
        << ""
        << "FFEEDDCCBBAA9988" << kKeyboardId << R"(onDeviceData ["ffeeddccbbaa9988"])";
    QTest::newRow("all zero bytes")
        << ""
        << "0000000000000000" << kKeyboardId << R"(onDeviceData ["0000000000000000"])";
    // Once the keyboard is gone, the mouse is the device holding the callback.
    QTest::newRow("the mouse reports once the keyboard is unplugged")
        << kKeyboardId << "0123456789abcdef" << kMouseId << R"(onDeviceData ["0123456789abcdef"])";
}

void DevicePageTest::deviceDataReachesThePage() {
    QFETCH(QString, unplugFirst);
    QFETCH(QString, hex);
    QFETCH(QString, reporter);
    QFETCH(QString, event);

    QStringList expected;
    // Waits for the detach event before checking the registration, and expects that event to stay
    // first in the log.
    if (!unplugFirst.isEmpty()) {
        // The client re-registers its data callback when it hears of the change.
        DCSIM_OK(main(), "detach", unplugFirst);
        QTRY_COMPARE_WITH_TIMEOUT(main().events(m_eventMark), QStringList{"devicesChanged [2]"},
                                  10000);
        expected.append("devicesChanged [2]");
    } else {
        // The reset dropped the registration; listing the devices registers the first one.
        QString error;
        // The reset dropped the registration; listing the devices registers the first one.
        QVERIFY2(listedDevices(main(), &error), qPrintable(error));
    }
    {
        SIM_STATE(main(), state);
        // The report must not be sent before the client has registered the expected device.
        QCOMPARE(state.value("dataCallback").toObject().value("hardwareId").toString(), reporter);
    }

    DCSIM_OK(main(), "data", hex);
    expected.append(event);
    // Waits until the log holds as many events as expected, then lists the devices so that the
    // comparison below also catches any further event.
    QTRY_COMPARE_WITH_TIMEOUT(main().events(m_eventMark).size(), expected.size(), 10000);
    QString error;
    QVERIFY2(listedDevices(main(), &error), qPrintable(error));
    QCOMPARE(main().events(m_eventMark), expected);
}

// Each row lacks exactly one member that its command needs.
void DevicePageTest::requestMissingAMemberIsNeverAnswered_data() {
    QTest::addColumn<QJsonObject>("request");

    QTest::newRow("readDevicesProp without PARAMID")
        << without(propertyRequest("readDevicesProp", kKeyboardId, 2, 1), "PARAMID");
    QTest::newRow("writeDevicesProp without PARAMID")
        << QJsonObject{{"funcname", "writeDevicesProp"},
                       {"HardwareID", kKeyboardId},
                       {"DevicePath", ""},
                       {"PARAMSIZE", 1},
                       {"PARAMDATA", "0x09"}};
    QTest::newRow("writeByAddr without PARAMDATA")
        << transfer("writeByAddr", kKeyboardId, 2, "0x10");
    QTest::newRow("writeByAddr without DevicePath")
        << without(transfer("writeByAddr", kKeyboardId, 2, "0x10", "1,2"), "DevicePath");
    QTest::newRow("writeMacroByAddr without PARAMADDRESS")
        << without(transfer("writeMacroByAddr", kKeyboardId, 2, "0x10", "1,2"), "PARAMADDRESS");
    QTest::newRow("cleanMacroByAddr without HardwareID")
        << without(transfer("cleanMacroByAddr", kKeyboardId, 2, "0x10"), "HardwareID");
    QTest::newRow("notifyDevice without NotifyData") << QJsonObject{
        {"funcname", "notifyDevice"}, {"HardwareID", kKeyboardId}, {"NotifyType", 3}};
    QTest::newRow("isPropEmpty without PARAMSIZE")
        << without(transfer("isPropEmpty", kKeyboardId, 2, "0x10"), "PARAMSIZE");
}

void DevicePageTest::requestMissingAMemberIsNeverAnswered() {
    QFETCH(QJsonObject, request);

    // send does not wait for an answer. A negative value means the query could not be sent, and
    // the page's last error explains why.
    const int unanswered = main().send(request);
    QVERIFY2(unanswered >= 0, qPrintable(main().page().lastError()));
    // Queries are handled in order: once this one is answered, the first has been handled.
    const int later = main().send({{"funcname", "getDevicesList"}});
    QVERIFY(later > unanswered);
    QCOMPARE(main().answer(later).value("state").toString(), QStringLiteral("success"));
    // The earlier query must still be pending: it gets no answer at all, not even a failure.
    COMPARE_RECORD(main().record(unanswered), (QJsonObject{{"state", "pending"}}));

    SIM_STATE(main(), state);
    // Devices, memory, properties and notifications must all be as the reset left them.
    QCOMPARE(compactJson(QJsonObject{{"devices", state.value("devices")}}),
             compactJson(QJsonObject{{"devices", m_resetDevices}}));
}

// Rows come from the shared refused cases, all aimed at the keyboard. The expected text is the
// command name plus " failed!", for example "writeByAddr failed!".
void DevicePageTest::oversizeTransfersAreRefused_data() {
    QTest::addColumn<QJsonObject>("request");
    QTest::addColumn<QString>("failureText");

    for (const RefusedDeviceRequest& refused : DeviceCommandCases::refusedRequests()) {
        QTest::newRow(qPrintable(refused.name))
            << withDevice(refused.command, kKeyboardId, refused.members)
            << refused.command + QStringLiteral(" failed!");
    }
}

void DevicePageTest::oversizeTransfersAreRefused() {
    QFETCH(QJsonObject, request);
    QFETCH(QString, failureText);

    // A refused transfer must fail and leave every device as the reset configuration had it.
    COMPARE_RECORD(main().ask(request), failureRecord(failureText));
    SIM_STATE(main(), state);
    QCOMPARE(compactJson(QJsonObject{{"devices", state.value("devices")}}),
             compactJson(QJsonObject{{"devices", m_resetDevices}}));
}

// A client with no device library answers listing with an empty list, fails every writing command,
// and reads zeros with an empty area.
void DevicePageTest::clientWithoutDeviceLibrary_data() {
    QTest::addColumn<QJsonObject>("request");
    QTest::addColumn<QJsonObject>("reply");

    QTest::newRow("getDevicesList")
        << QJsonObject{{"funcname", "getDevicesList"}} << successRecord("[]");
    QTest::newRow("writeByAddr") << transfer("writeByAddr", kKeyboardId, 2, "0x10", "1,2")
                                 << failureRecord("writeByAddr failed!");
    // An immediately called lambda builds a property request with PARAMDATA inside the row's
    // stream expression.
    QTest::newRow("writeDevicesProp") << [] {
        QJsonObject request = propertyRequest("writeDevicesProp", kKeyboardId, 1, 1);
        request.insert("PARAMDATA", "0x01");
        return request;
    }() << failureRecord("writeDevicesProp failed!");
    QTest::newRow("writeMacroByAddr") << transfer("writeMacroByAddr", kKeyboardId, 2, "0x10", "1,2")
                                      << failureRecord("writeMacroByAddr failed!");
    QTest::newRow("cleanMacroByAddr") << transfer("cleanMacroByAddr", kKeyboardId, 2, "0x10")
                                      << failureRecord("cleanMacroByAddr failed!");
    QTest::newRow("notifyDevice") << QJsonObject{{"funcname", "notifyDevice"},
                                                 {"HardwareID", kKeyboardId},
                                                 {"NotifyType", 1},
                                                 {"NotifyData", 2}}
                                  << failureRecord("notifyDevice failed!");
    QTest::newRow("readByAddr reads zeros")
        << transfer("readByAddr", kKeyboardId, 2, "0x10") << successRecord("0x00,0x00");
    QTest::newRow("readDevicesProp reads zeros")
        << propertyRequest("readDevicesProp", kKeyboardId, 2, 1) << successRecord("0x00,0x00");
    QTest::newRow("isPropEmpty") << transfer("isPropEmpty", kKeyboardId, 2, "0x10")
                                 << successRecord("true");
}

void DevicePageTest::clientWithoutDeviceLibrary() {
    QFETCH(QJsonObject, request);
    QFETCH(QJsonObject, reply);

    // Each row runs this function again, so the client is started only on the first row and serves
    // the rest.
    if (!m_noLibrary) {
        ClientAppDir::Options options;
        options.withDeviceLibrary = false;
        m_noLibrary = std::make_unique<RunningClient>(appDir(options));
        QVERIFY2(m_noLibrary->dir().isValid(), qPrintable(m_noLibrary->dir().errorString()));
        // The application directory must hold no libdc.so, so this client has no device library to
        // load.
        QVERIFY(!QFile::exists(m_noLibrary->dir().path() + "/libdc.so"));
        START_CLIENT(*m_noLibrary);
    }
    COMPARE_RECORD(m_noLibrary->ask(request), reply);
    // Nothing runs a simulator for this client.
    QCOMPARE(m_noLibrary->dir().runDcsim({"state"}).exitCode, 1);
}

// DevicePageTest is declared with Q_OBJECT in this file, so the moc output included below is
// needed for its slots to be found.
ZELK_GUI_TEST_MAIN(DevicePageTest)
#include "tst_devicepage.moc"
