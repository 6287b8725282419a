/*
 * Tests DeviceCommands against FakeDeviceLibrary through a devices_handler, checking how request
 * members become reads and writes of the fake's memory, what text each command answers, and that
 * refused or impossible operations leave the library untouched. init builds the library, the
 * handler and the commands afresh for every test, and cleanup destroys them in reverse order,
 * since the commands hold the handler and the handler holds the library. Requests come from
 * request(), which adds the hardware ID and device path every command addresses. Shared cases from
 * DeviceCommandCases pass through toKeyboard, and commands named by text are looked up in
 * DeviceCommands::commands() by runCommand.
 */
#include "DeviceCommandCases.h"
#include "FakeDeviceLibrary.h"

#include "commands/DeviceCommands.h"
#include "device/DeviceMembers.h"
#include "device/devices_handler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Two conf elements share one deviceId, and the first one holds an unrelated info element before
// the info that carries the product data; deviceListCarriesProductData expects productName K1, so
// the list must skip both the first info and the second conf entry.
const QString kConf = QStringLiteral(
    "<root><client version=\"1\"/>"
    "<conf deviceId=\"KRV-K1\"><info name=\"other\" productName=\"wrong\"/>"
    "<info name=\"产品信息\" productType=\"keyboard\" productName=\"K1\" productCN=\"键盘\" "
    "description=\"d\" device=\"kb\"/></conf>"
    "<conf deviceId=\"KRV-K1\"><info name=\"产品信息\" productName=\"second entry\"/></conf>"
    "</root>");

// Starts from the hardware ID and device path that every device command addresses, then inserts
// the given members, which replace those two values if named again.
QVariantMap request(std::initializer_list<std::pair<QString, QVariant>> members) {
    QVariantMap map{{"HardwareID", "HID\\Vid_04d9&Pid_a0f1"}, {"DevicePath", "/dev/x"}};
    for (const auto& member : members) {
        map.insert(member.first, member.second);
    }
    return map;
}

// Members of a shared case, sent to the keyboard as the page sends them.
QVariantMap toKeyboard(const QJsonObject& members) {
    QVariantMap map = members.toVariantMap();
    // Merges request({}) into the page's members, adding the hardware ID and device path; a key
    // present in both maps takes request's value.
    map.insert(request({}));
    return map;
}

// Finds name in the static command table and calls its member function pointer on commands, so
// tests can drive commands by the names the page uses; an unknown name logs a warning and answers
// None, which then fails the test's comparison of the reply kind.
CommandReply runCommand(DeviceCommands& commands, const QString& name, const QVariantMap& members) {
    const auto& table = DeviceCommands::commands();
    const auto entry =
        std::find_if(table.cbegin(), table.cend(),
                     [&](const CommandEntry<DeviceCommands>& c) { return c.name == name; });
    if (entry == table.cend()) {
        qWarning() << "no command" << name;
        return CommandReply::none();
    }
    return (commands.*(entry->run))(members);
}

// How the device library stands behind the commands.
enum class Library { Refusing, NotLoaded, WithoutEntryPoint, NoHandler };

}  // namespace

// Registers Library with the meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Library)

class DeviceCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readAddressForms_data();
    void readAddressForms();
    void memoryWritesReachTheLibrary_data();
    void memoryWritesReachTheLibrary();
    void refusedTransfersNeverReachTheLibrary_data();
    void refusedTransfersNeverReachTheLibrary();
    void macroWriteOnlyIntoEmptyArea_data();
    void macroWriteOnlyIntoEmptyArea();
    void emptinessLooksAtTheWholeBuffer();
    void cleanWritesZeros();
    void properties();
    void notifySendsLowBytes();
    void failedWritesAnswerFailure();
    void failedReads_data();
    void failedReads();
    void withoutLibrary_data();
    void withoutLibrary();
    void deviceListCarriesProductData();
    void deviceListStopsAtTwentyRecords();
    void deviceListWithUnparsableConf();

private:
    std::unique_ptr<FakeDeviceLibrary> m_library;
    std::unique_ptr<devices_handler> m_handler;
    std::unique_ptr<DeviceCommands> m_commands;
    QString m_conf;
};

// The commands read the conf through a lambda over m_conf, so a test that changes m_conf after
// init is seen by the next getDevicesList.
void DeviceCommandsTest::init() {
    m_library = std::make_unique<FakeDeviceLibrary>();
    m_handler = std::make_unique<devices_handler>(*m_library);
    m_conf = kConf;
    m_commands = std::make_unique<DeviceCommands>(m_handler.get(), [this] { return m_conf; });
}

// Reverse order of creation, so no object outlives what it refers to.
void DeviceCommandsTest::cleanup() {
    m_commands.reset();
    m_handler.reset();
    m_library.reset();
}

// Addresses are read as hexadecimal whatever their type: the number 20 is taken digit by digit as
// 0x20 and 4096 as 0x4096; text may carry leading blanks and 0x or 0X, stops at the first non-hex
// character (1fz9 gives 0x1f), and gives 0 when it has no digits.
void DeviceCommandsTest::readAddressForms_data() {
    QTest::addColumn<QVariant>("address");
    QTest::addColumn<int>("expected");
    QTest::newRow("text with 0x") << QVariant("0x20") << 0x20;
    QTest::newRow("text without prefix") << QVariant("20") << 0x20;
    QTest::newRow("number 20 reads as hex") << QVariant(20.0) << 0x20;
    QTest::newRow("number 100 reads as hex") << QVariant(100.0) << 0x100;
    QTest::newRow("number 4096 reads as hex") << QVariant(qlonglong(4096)) << 0x4096;
    QTest::newRow("leading blanks and upper case") << QVariant("  0X1A") << 0x1a;
    QTest::newRow("stops at a non-digit") << QVariant("1fz9") << 0x1f;
    QTest::newRow("no digits") << QVariant("zz") << 0;
}

void DeviceCommandsTest::readAddressForms() {
    QFETCH(QVariant, address);
    QFETCH(int, expected);
    // Two known bytes at the expected address, so only a three-byte read from exactly there
    // answers 0x0a,0xff,0x00.
    m_library->memory[expected] = char(0x0a);
    m_library->memory[expected + 1] = char(0xff);
    const CommandReply reply =
        m_commands->readByAddr(request({{"PARAMSIZE", 3}, {"PARAMADDRESS", address}}));
    QCOMPARE(reply.kind, CommandReply::Kind::Success);
    QCOMPARE(reply.text, QStringLiteral("0x0a,0xff,0x00"));
    // Exactly one library call, made at the parsed address for the request's hardware ID.
    QCOMPARE(m_library->calls.size(), 1);
    QCOMPARE(m_library->calls.first().where, expected);
    QCOMPARE(m_library->calls.first().id, QStringLiteral("HID\\Vid_04d9&Pid_a0f1"));
}

void DeviceCommandsTest::memoryWritesReachTheLibrary_data() {
    QTest::addColumn<QVariantMap>("members");
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("written");
    for (const MemoryWriteCase& write : DeviceCommandCases::memoryWrites()) {
        QTest::newRow(qPrintable(write.name))
            << toKeyboard(write.members) << write.address << write.written;
    }
}

void DeviceCommandsTest::memoryWritesReachTheLibrary() {
    QFETCH(QVariantMap, members);
    QFETCH(int, address);
    QFETCH(QByteArray, written);
    const CommandReply reply = m_commands->writeByAddr(members);
    QCOMPARE(reply.kind, CommandReply::Kind::Success);
    QCOMPARE(reply.text, QStringLiteral("writeByAddr success!"));
    // Memory starts all zero, so the expected memory is zeros with the written bytes laid in at
    // address.
    QByteArray expected(m_library->memory.size(), '\0');
    expected.replace(address, written.size(), written);
    QCOMPARE(m_library->memory.toHex(), expected.toHex());
}

void DeviceCommandsTest::refusedTransfersNeverReachTheLibrary_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QVariantMap>("members");
    for (const RefusedDeviceRequest& refused : DeviceCommandCases::refusedRequests()) {
        QTest::newRow(qPrintable(refused.name)) << refused.command << toKeyboard(refused.members);
    }
}

void DeviceCommandsTest::refusedTransfersNeverReachTheLibrary() {
    QFETCH(QString, command);
    QFETCH(QVariantMap, members);
    const CommandReply reply = runCommand(*m_commands, command, members);
    QCOMPARE(reply.kind, CommandReply::Kind::Failure);
    QCOMPARE(reply.text, command + QStringLiteral(" failed!"));
    // No library call at all, and every one of the 0x10000 memory bytes is still zero.
    QVERIFY(m_library->calls.isEmpty());
    QCOMPARE(m_library->memory, QByteArray(0x10000, '\0'));
}

// When any byte of the target area is nonzero, writeMacroByAddr writes nothing and answers the
// address text exactly as sent, case and prefix included; otherwise it writes the macro and
// answers true.
void DeviceCommandsTest::macroWriteOnlyIntoEmptyArea_data() {
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("reply");
    QTest::newRow("empty area") << false << "0x1A00"
                                << "true";
    QTest::newRow("taken area answers the address as given") << true << "0x1A00"
                                                             << "0x1A00";
    QTest::newRow("taken area, lower case without prefix") << true << "1a00"
                                                           << "1a00";
}

void DeviceCommandsTest::macroWriteOnlyIntoEmptyArea() {
    QFETCH(bool, taken);
    QFETCH(QString, address);
    QFETCH(QString, reply);
    if (taken) {
        // 0x1a02 is the third byte of the three-byte area at 0x1A00, so the area counts as taken.
        m_library->memory[0x1a02] = char(0x33);
    }
    const QByteArray before = m_library->memory;
    const CommandReply result = m_commands->writeMacroByAddr(
        request({{"PARAMSIZE", 3}, {"PARAMADDRESS", address}, {"PARAMDATA", "9,8,7"}}));
    QCOMPARE(result.kind, CommandReply::Kind::Success);
    QCOMPARE(result.text, reply);
    if (taken) {
        QCOMPARE(m_library->memory, before);
    } else {
        // The PARAMDATA items 9, 8 and 7 land as the bytes 0x09, 0x08 and 0x07.
        QCOMPARE(m_library->memory.mid(0x1a00, 3), QByteArray("\x09\x08\x07"));
    }
}

// Address "10" reads as 0x10, and size 2 covers 0x10 and 0x11; a nonzero byte at 0x11, the last
// byte, turns the answer to false, so every byte of the area counts.
void DeviceCommandsTest::emptinessLooksAtTheWholeBuffer() {
    const QVariantMap members = request({{"PARAMSIZE", 2}, {"PARAMADDRESS", "10"}});
    QCOMPARE(m_commands->isPropEmpty(members).text, QStringLiteral("true"));
    m_library->memory[0x11] = char(1);
    QCOMPARE(m_commands->isPropEmpty(members).text, QStringLiteral("false"));
}

// Four bytes are set but the size is 3, so only 0x40 to 0x42 are zeroed and 0x43 keeps 0x04: the
// clean stops at PARAMSIZE.
void DeviceCommandsTest::cleanWritesZeros() {
    m_library->memory.replace(0x40, 4, QByteArray("\x01\x02\x03\x04"));
    const CommandReply reply =
        m_commands->cleanMacroByAddr(request({{"PARAMSIZE", 3}, {"PARAMADDRESS", "40"}}));
    QCOMPARE(reply.text, QStringLiteral("cleanMacroByAddr success!"));
    QCOMPARE(m_library->memory.mid(0x40, 4), QByteArray("\x00\x00\x00\x04", 4));
}

// PARAMDATA "0xA0,b" writes the bytes 0xa0 and 0x0b, so items are hex with or without a prefix;
// the property ID works as text "7" and as the number 7 and reaches the library as where. A
// three-byte read answers the two written bytes then 0x00, and size 0 answers empty text.
void DeviceCommandsTest::properties() {
    QCOMPARE(m_commands
                 ->writeDevicesProp(
                     request({{"PARAMSIZE", 2}, {"PARAMID", "7"}, {"PARAMDATA", "0xA0,b"}}))
                 .text,
             QStringLiteral("writeDevicesProp success!"));
    QCOMPARE(m_library->calls.last().where, 7);
    QCOMPARE(m_commands->readDevicesProp(request({{"PARAMSIZE", 3}, {"PARAMID", 7}})).text,
             QStringLiteral("0xa0,0x0b,0x00"));
    QCOMPARE(m_commands->readDevicesProp(request({{"PARAMSIZE", 0}, {"PARAMID", 7}})).text,
             QString());
}

// NotifyType 0x1ff reaches the library as 0xff, only its low byte, and NotifyData "2" as 0x02;
// with the library's notify result set to 5 the command answers failure.
void DeviceCommandsTest::notifySendsLowBytes() {
    QVariantMap members{{"HardwareID", "h"}, {"NotifyType", 0x1ff}, {"NotifyData", "2"}};
    QCOMPARE(m_commands->notifyDevice(members).text, QStringLiteral("notifyDevice success!"));
    QCOMPARE(m_library->lastNotifyType, std::uint8_t(0xff));
    QCOMPARE(m_library->lastNotifyData, std::uint8_t(0x02));
    m_library->notifyResult = 5;
    const CommandReply failed = m_commands->notifyDevice(members);
    QCOMPARE(failed.kind, CommandReply::Kind::Failure);
    QCOMPARE(failed.text, QStringLiteral("notifyDevice failed!"));
}

// With writeResult set to 3, each writing command answers its own name followed by "failed!".
void DeviceCommandsTest::failedWritesAnswerFailure() {
    m_library->writeResult = 3;
    QCOMPARE(
        m_commands
            ->writeByAddr(request({{"PARAMSIZE", 1}, {"PARAMADDRESS", "0"}, {"PARAMDATA", "1"}}))
            .text,
        QStringLiteral("writeByAddr failed!"));
    QCOMPARE(m_commands
                 ->writeDevicesProp(request({{"PARAMSIZE", 1}, {"PARAMID", 1}, {"PARAMDATA", "1"}}))
                 .text,
             QStringLiteral("writeDevicesProp failed!"));
    QCOMPARE(m_commands->cleanMacroByAddr(request({{"PARAMSIZE", 1}, {"PARAMADDRESS", "0"}})).text,
             QStringLiteral("cleanMacroByAddr failed!"));
    QCOMPARE(m_commands
                 ->writeMacroByAddr(
                     request({{"PARAMSIZE", 1}, {"PARAMADDRESS", "0"}, {"PARAMDATA", "1"}}))
                 .text,
             QStringLiteral("writeMacroByAddr failed!"));
}

// readResult is what the fake's read returns; a refused read, positive or negative, fails the
// command, while a missing library, entry point or handler leaves the buffer zeroed and counts as
// a successful read.
void DeviceCommandsTest::failedReads_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QVariantMap>("members");
    QTest::addColumn<Library>("library");
    QTest::addColumn<int>("readResult");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("reply");

    const QVariantMap area = request({{"PARAMSIZE", 3}, {"PARAMADDRESS", "1a00"}});
    const QVariantMap macro =
        request({{"PARAMSIZE", 3}, {"PARAMADDRESS", "1a00"}, {"PARAMDATA", "9,8,7"}});
    const QVariantMap property = request({{"PARAMSIZE", 3}, {"PARAMID", 7}});

    // The device holds a macro at 0x1a00 and a property, which a refused read must not hide
    // behind zeros or overwrite.
    QTest::newRow("readByAddr refused")
        << "readByAddr" << area << Library::Refusing << 4 << false << "readByAddr failed!";
    QTest::newRow("readByAddr refused with a negative result")
        << "readByAddr" << area << Library::Refusing << -1 << false << "readByAddr failed!";
    QTest::newRow("readDevicesProp refused") << "readDevicesProp" << property << Library::Refusing
                                             << 4 << false << "readDevicesProp failed!";
    QTest::newRow("isPropEmpty refused")
        << "isPropEmpty" << area << Library::Refusing << 2 << false << "isPropEmpty failed!";
    QTest::newRow("writeMacroByAddr refused read")
        << "writeMacroByAddr" << macro << Library::Refusing << 4 << false
        << "writeMacroByAddr failed!";

    // Without the library or the entry point the buffer stays zeroed and counts as read.
    for (const auto& [name, library] :
         {std::pair{"not loaded", Library::NotLoaded},
          std::pair{"without the entry point", Library::WithoutEntryPoint},
          std::pair{"without a handler", Library::NoHandler}}) {
        // Each missing-library form answers three zero bytes for reads and true for emptiness,
        // although memory at 0x1a02 and the property hold data, because nothing is read.
        QTest::addRow("readByAddr %s", name)
            << "readByAddr" << area << library << 0 << true << "0x00,0x00,0x00";
        QTest::addRow("readDevicesProp %s", name)
            << "readDevicesProp" << property << library << 0 << true << "0x00,0x00,0x00";
        QTest::addRow("isPropEmpty %s", name)
            << "isPropEmpty" << area << library << 0 << true << "true";
    }
    // The read is missing, the write is not: the area counts as empty and the macro is written.
    QTest::newRow("writeMacroByAddr without dcRead")
        << "writeMacroByAddr" << macro << Library::WithoutEntryPoint << 0 << true << "true";
    // Unlike the missing entry point, an unloaded library cannot take the write either, so
    // writeMacroByAddr fails.
    QTest::newRow("writeMacroByAddr not loaded")
        << "writeMacroByAddr" << macro << Library::NotLoaded << 0 << false
        << "writeMacroByAddr failed!";
}

void DeviceCommandsTest::failedReads() {
    QFETCH(QString, command);
    QFETCH(QVariantMap, members);
    QFETCH(Library, library);
    QFETCH(int, readResult);
    QFETCH(bool, success);
    QFETCH(QString, reply);

    // A byte inside the area at 0x1a00 and a nonzero property, so zeros in a reply can only come
    // from a read that did not take place.
    m_library->memory[0x1a02] = char(0x33);
    m_library->property = QByteArray("\xa0\x0b\x01");
    m_library->readResult = readResult;
    // Only the two read entry points are taken away for WithoutEntryPoint, leaving the write path
    // in place for writeMacroByAddr.
    m_library->loaded = library != Library::NotLoaded;
    if (library == Library::WithoutEntryPoint) {
        m_library->absent = {DeviceEntryPoint::dcRead, DeviceEntryPoint::dcReadProp};
    }
    // A separate DeviceCommands is built so the NoHandler case can pass nullptr; its conf lambda
    // returns kConf.
    DeviceCommands commands(library == Library::NoHandler ? nullptr : m_handler.get(),
                            [] { return kConf; });
    const QByteArray before = m_library->memory;

    const CommandReply result = runCommand(commands, command, members);
    if (library == Library::Refusing) {
        // A refused read must still reach the library, yet no dcWrite may follow and memory must
        // stay unchanged, so writeMacroByAddr never overwrites an area it could not read.
        QVERIFY(!m_library->calls.isEmpty());  // the read did reach the library
        const bool wrote = std::any_of(m_library->calls.cbegin(), m_library->calls.cend(),
                                       [](const FakeDeviceLibrary::Call& call) {
                                           return call.function == QLatin1String("dcWrite");
                                       });
        QVERIFY(!wrote);
        QCOMPARE(m_library->memory, before);
    }
    QCOMPARE(result.kind, success ? CommandReply::Kind::Success : CommandReply::Kind::Failure);
    QCOMPARE(result.text, reply);
}

void DeviceCommandsTest::withoutLibrary_data() {
    QTest::addColumn<Library>("library");
    QTest::newRow("library not loaded") << Library::NotLoaded;
    QTest::newRow("every entry point missing") << Library::WithoutEntryPoint;
    QTest::newRow("no handler") << Library::NoHandler;
}

// Runs every command under each missing-library form: reads answer zeros and true, every write and
// notify fails, the list is [], and the library records no call, though memory and records hold
// data.
void DeviceCommandsTest::withoutLibrary() {
    QFETCH(Library, library);
    m_library->loaded = library != Library::NotLoaded;
    if (library == Library::WithoutEntryPoint) {
        // Marks every entry point absent by converting each index below kDeviceEntryPointCount to
        // DeviceEntryPoint.
        for (int i = 0; i < kDeviceEntryPointCount; ++i) {
            m_library->absent.append(static_cast<DeviceEntryPoint>(i));
        }
    }
    // Data that a working library would report, so zero and empty replies show that nothing was
    // read.
    m_library->memory[1] = char(0x44);
    m_library->records = {FakeDeviceLibrary::record("KRV-K1", "hw", "/dev/k")};
    DeviceCommands commands(library == Library::NoHandler ? nullptr : m_handler.get(),
                            [] { return kConf; });
    QCOMPARE(commands.readByAddr(request({{"PARAMSIZE", 2}, {"PARAMADDRESS", "0"}})).text,
             QStringLiteral("0x00,0x00"));
    QCOMPARE(commands.isPropEmpty(request({{"PARAMSIZE", 2}, {"PARAMADDRESS", "0"}})).text,
             QStringLiteral("true"));
    QCOMPARE(
        commands.writeByAddr(request({{"PARAMSIZE", 1}, {"PARAMADDRESS", "0"}, {"PARAMDATA", "1"}}))
            .kind,
        CommandReply::Kind::Failure);
    QCOMPARE(
        commands.writeDevicesProp(request({{"PARAMSIZE", 1}, {"PARAMID", 1}, {"PARAMDATA", "1"}}))
            .text,
        QStringLiteral("writeDevicesProp failed!"));
    QCOMPARE(commands.cleanMacroByAddr(request({{"PARAMSIZE", 1}, {"PARAMADDRESS", "0"}})).text,
             QStringLiteral("cleanMacroByAddr failed!"));
    QCOMPARE(commands
                 .writeMacroByAddr(
                     request({{"PARAMSIZE", 1}, {"PARAMADDRESS", "0"}, {"PARAMDATA", "1"}}))
                 .text,
             QStringLiteral("writeMacroByAddr failed!"));
    QCOMPARE(
        commands.notifyDevice({{"HardwareID", "h"}, {"NotifyType", 1}, {"NotifyData", 1}}).text,
        QStringLiteral("notifyDevice failed!"));
    QCOMPARE(commands.getDevicesList({}).text, QStringLiteral("[]"));
    QVERIFY(m_library->calls.isEmpty());
}

// The second record has no conf entry, so its product members are present but empty; QJsonObject
// returns its keys sorted, which is why the expected member list is alphabetical.
void DeviceCommandsTest::deviceListCarriesProductData() {
    m_library->records = {FakeDeviceLibrary::record("KRV-K1", "HID\\Vid_04d9&Pid_a0f1", "/dev/k"),
                          FakeDeviceLibrary::record("OTHER", "HID\\Vid_1111&Pid_2222", "/dev/o")};
    const CommandReply reply = m_commands->getDevicesList({});
    QCOMPARE(reply.kind, CommandReply::Kind::Success);
    // The list must come as compact JSON, without a single blank.
    QVERIFY(!reply.text.contains(QLatin1Char(' ')));
    const QJsonArray devices = QJsonDocument::fromJson(reply.text.toUtf8()).array();
    QCOMPARE(devices.size(), 2);
    const QStringList members = {"DeviceID",  "DevicePath",  "HardwareID",  "MASK",
                                 "SN",        "Version",     "description", "device",
                                 "productCN", "productName", "productType", "timestamp"};
    for (const QJsonValue& device : devices) {
        QCOMPARE(device.toObject().keys(), members);
    }
    const QJsonObject keyboard = devices.at(0).toObject();
    QCOMPARE(keyboard.value("DeviceID").toString(), QStringLiteral("KRV-K1"));
    QCOMPARE(keyboard.value("HardwareID").toString(), QStringLiteral("HID\\Vid_04d9&Pid_a0f1"));
    QCOMPARE(keyboard.value("DevicePath").toString(), QStringLiteral("/dev/k"));
    QCOMPARE(keyboard.value("productName").toString(), QStringLiteral("K1"));
    QCOMPARE(keyboard.value("productCN").toString(), QStringLiteral("键盘"));
    QCOMPARE(keyboard.value("device").toString(), QStringLiteral("kb"));
    const QJsonObject other = devices.at(1).toObject();
    QCOMPARE(other.value("productName").toString(), QString());
    QCOMPARE(other.value("productType").toString(), QString());
    // Every enumeration points the data callback at the first device.
    QCOMPARE(m_library->dataCallbackFor, QStringLiteral("HID\\Vid_04d9&Pid_a0f1"));
}

// The fake reports 300 devices but holds fewer records; the reply still ends after 20 entries with
// D19, so a larger reported count is not read past the cap.
void DeviceCommandsTest::deviceListStopsAtTwentyRecords() {
    for (int i = 0; i < DeviceList::kMaxRecords; ++i) {
        m_library->records.append(
            FakeDeviceLibrary::record("D" + QByteArray::number(i), "hw", "/dev/d"));
    }
    m_library->reportedCount = 300;
    const QJsonArray devices =
        QJsonDocument::fromJson(m_commands->getDevicesList({}).text.toUtf8()).array();
    QCOMPARE(devices.size(), 20);
    QCOMPARE(devices.last().toObject().value("DeviceID").toString(), QStringLiteral("D19"));
}

// With no records the broken conf goes unnoticed and the reply is []; once a device is listed the
// conf has to be loaded, and the command fails with the load message.
void DeviceCommandsTest::deviceListWithUnparsableConf() {
    m_conf = QStringLiteral("<root><conf");
    QCOMPARE(m_commands->getDevicesList({}).text, QStringLiteral("[]"));
    m_library->records = {FakeDeviceLibrary::record("KRV-K1", "hw", "/dev/k")};
    const CommandReply reply = m_commands->getDevicesList({});
    QCOMPARE(reply.kind, CommandReply::Kind::Failure);
    QCOMPARE(reply.text, QStringLiteral("queryProfile load xml file failed!"));
}

// Creates a QCoreApplication rather than a GUI application and runs each private slot as a test.
QTEST_GUILESS_MAIN(DeviceCommandsTest)
#include "tst_devicecommands.moc"
