// The binding to libdc.so against the device simulator built with the project: a real shared
// library loaded with QLibrary, whose callbacks come from its own thread when dcsim asks it to.

#include "CallbackRecorder.h"
#include "SimulatorState.h"
#include "ToolRun.h"
#include "device/LibdcLibrary.h"
#include "device/devices_handler.h"

#include <QFile>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <vector>

namespace {

// Hardware id and path of the simulator's first device, which getDevices makes the data target;
// the tests pass both when registering for data.
const QString kKeyboard = QStringLiteral("HID\\Vid_04d9&Pid_a0f1");
const QString kKeyboardPath = QStringLiteral("/dev/hidraw-sim0");

using Recorder = CallbackRecorder<std::uint32_t, DeviceReport>;

// The lambda keeps a reference to the recorder, so the registration must be cleared with nullptr
// before the recorder goes out of scope.
DeviceLibrary::DeviceEventHandler eventHandlerOf(Recorder& recorder) {
    return [&recorder](std::uint32_t code) { recorder.addEvent(code); };
}

// Same rule as eventHandlerOf: the recorder must outlive the registration.
DeviceLibrary::DeviceDataHandler dataHandlerOf(Recorder& recorder) {
    return [&recorder](const DeviceReport& report) { recorder.addReport(report); };
}

// dcsim returns once the callbacks its command caused have returned.
bool dcsim(const QStringList& arguments, QString* error) {
    const ToolResult result = runTool(QStringLiteral(DCSIM_PATH), arguments);
    // error must be non-null: a nonzero exit writes describe's text to it and returns false, which
    // callers hand to QVERIFY2.
    if (result.exitCode != 0) {
        *error = describe(result);
        return false;
    }
    return true;
}

QJsonObject simulatorState() {
    // Qualified with ::, since unqualified lookup from inside this namespace stops at this
    // zero-argument function and would never reach the overload taking the tool path.
    return ::simulatorState(QStringLiteral(DCSIM_PATH));
}

QJsonObject keyboardState() {
    // The keyboard's entry within the whole simulator state, found by its hardware id.
    return simDeviceIn(simulatorState(), kKeyboard);
}

using Call = std::function<DeviceLibrary::Result(DeviceLibrary&)>;

}  // namespace

// Registers Call with Qt's meta-type system, so QTest::addColumn can use it as a column type.
Q_DECLARE_METATYPE(Call)

class LibdcLibraryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void missingLibrary();
    void libraryWithoutTheNames_data();
    void libraryWithoutTheNames();
    void everyEntryPointResolves();
    void transfersPassTheLibrarysResult();
    void notificationPacksTwoBytes();
    void callbacksComeFromTheLibrarysThread();
    void aDestroyedBindingIsNoLongerCalled();
    void handlerOverTheSimulator();
    void handlerGoneWhileTheLibraryCallsBack();

private:
    // Holds the state file and socket whose paths reach the library through the environment.
    QTemporaryDir m_dir;
    std::unique_ptr<LibdcLibrary> m_library;
};

void LibdcLibraryTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    // The library writes its state file at process exit, after this object is gone.
    m_dir.setAutoRemove(false);
    // All three variables are set before the library is loaded, and every LibdcLibrary in this
    // test loads the same file with this environment.
    qputenv("DC_SIM_CONFIG", QFile::encodeName(QStringLiteral(DC_SIM_CONFIG_PATH)));
    qputenv("DC_SIM_STATE", QFile::encodeName(m_dir.filePath(QStringLiteral("state.json"))));
    qputenv("DC_SIM_SOCKET", QFile::encodeName(m_dir.filePath(QStringLiteral("sim.sock"))));
    m_library = std::make_unique<LibdcLibrary>(QStringLiteral(DC_LIBRARY_PATH));
    // Every later test uses this binding, so a failed load stops the run here with the loader's
    // error text.
    QVERIFY2(m_library->isLoaded(), qPrintable(m_library->errorString()));
    // The simulator starts at the first call.
    QCOMPARE(m_library->dcDeviceExist(kKeyboard), DeviceLibrary::Result(0));
}

void LibdcLibraryTest::init() {
    QString error;
    // Resets the simulator before each test so each starts from the reset state; a dcsim failure
    // fails the test with describe's text.
    QVERIFY2(dcsim({QStringLiteral("reset")}, &error), qPrintable(error));
}

void LibdcLibraryTest::missingLibrary() {
    // A path inside the temporary directory that was never created, so loading fails.
    LibdcLibrary library(m_dir.filePath(QStringLiteral("missing/libdc.so")));
    QVERIFY(!library.isLoaded());
    QVERIFY(!library.errorString().isEmpty());
    for (int i = 0; i < kDeviceEntryPointCount; ++i) {
        QVERIFY(!library.hasEntryPoint(static_cast<DeviceEntryPoint>(i)));
    }
    DeviceList list;
    DeviceBuffer buffer{};
    // Each call on an unloaded library returns an empty Result rather than a code.
    QCOMPARE(library.dcDevices(kDeviceFilter, list), DeviceLibrary::Result());
    QCOMPARE(library.dcOnDeviceEvent([](std::uint32_t) {}), DeviceLibrary::Result());
    QCOMPARE(library.dcRead(kKeyboard, buffer, 1, 0), DeviceLibrary::Result());
    QCOMPARE(library.dcWrite(kKeyboard, buffer, 1, 0), DeviceLibrary::Result());

    // The handler over it reports not loaded, enumerates zero devices and gives an empty optional
    // for a read.
    devices_handler handler(library);
    QVERIFY(!handler.isLoaded());
    QCOMPARE(handler.getDevices().reportedCount(), quint16(0));
    QCOMPARE(handler.read(buffer, kKeyboard, 1, 0), std::optional<int>());
}

void LibdcLibraryTest::libraryWithoutTheNames_data() {
    // One row per entry point, tagged with its exported name, since libraryWithoutTheNames maps
    // the data tag back to the entry point.
    QTest::addColumn<Call>("call");
    QTest::newRow("dcDeviceExist") << Call([](DeviceLibrary& l) { return l.dcDeviceExist("x"); });
    QTest::newRow("dcDevices") << Call([](DeviceLibrary& l) {
        DeviceList list;
        return l.dcDevices(kDeviceFilter, list);
    });
    QTest::newRow("dcOnDeviceEvent")
        << Call([](DeviceLibrary& l) { return l.dcOnDeviceEvent([](std::uint32_t) {}); });
    QTest::newRow("dconDeviceData") << Call(
        [](DeviceLibrary& l) { return l.dconDeviceData("x", "p", [](const DeviceReport&) {}); });
    QTest::newRow("dcAsk") << Call([](DeviceLibrary& l) { return l.dcAsk("x"); });
    QTest::newRow("dcReset") << Call([](DeviceLibrary& l) { return l.dcReset("x", 1, 0); });
    QTest::newRow("dcNotify") << Call([](DeviceLibrary& l) { return l.dcNotify("x", 1, 0); });
    QTest::newRow("dcRead") << Call([](DeviceLibrary& l) {
        DeviceBuffer buffer{};
        return l.dcRead("x", buffer, 1, 0);
    });
    QTest::newRow("dcWrite") << Call([](DeviceLibrary& l) {
        DeviceBuffer buffer{};
        return l.dcWrite("x", buffer, 1, 0);
    });
    QTest::newRow("dcReadProp") << Call([](DeviceLibrary& l) {
        DeviceBuffer buffer{};
        return l.dcReadProp("x", buffer, 1, 0);
    });
    QTest::newRow("dcWriteProp") << Call([](DeviceLibrary& l) {
        DeviceBuffer buffer{};
        return l.dcWriteProp("x", buffer, 1, 0);
    });
    QTest::newRow("dcScriptOut") << Call([](DeviceLibrary& l) { return l.dcScriptOut("x"); });
    QTest::newRow("dcIDWrite") << Call([](DeviceLibrary& l) { return l.dcIDWrite("x"); });
    QTest::newRow("dcRebootRom") << Call([](DeviceLibrary& l) { return l.dcRebootRom("x"); });
    QTest::newRow("dcFinishUpdateRom")
        << Call([](DeviceLibrary& l) { return l.dcFinishUpdateRom("x"); });
    QTest::newRow("dcCheckRom") << Call([](DeviceLibrary& l) { return l.dcCheckRom("x", 1, 2); });
    QTest::newRow("dcBornRom") << Call([](DeviceLibrary& l) {
        DeviceBuffer block{};
        return l.dcBornRom("x", block, 1, 0);
    });
    QTest::newRow("dcEraseRom") << Call([](DeviceLibrary& l) { return l.dcEraseRom("x"); });
}

// A library that loads but exports none of the names: each entry point is absent on its own.
void LibdcLibraryTest::libraryWithoutTheNames() {
    QFETCH(Call, call);
    // Qt's core library, taken from the running Qt's library directory, gives a library that
    // really loads.
    LibdcLibrary library(QLibraryInfo::path(QLibraryInfo::LibrariesPath) +
                         QStringLiteral("/libQt6Core.so.6"));
    QVERIFY2(library.isLoaded(), qPrintable(library.errorString()));
    // The tag's index in kDeviceEntryPointNames is used as the enum value, so that table must list
    // names in the enum's order.
    const DeviceEntryPoint entryPoint = static_cast<DeviceEntryPoint>(
        std::find(kDeviceEntryPointNames.cbegin(), kDeviceEntryPointNames.cend(),
                  QByteArray(QTest::currentDataTag())) -
        kDeviceEntryPointNames.cbegin());
    QVERIFY(!library.hasEntryPoint(entryPoint));
    // The absent entry point yields an empty Result while the same call on the real library yields
    // a code, so the emptiness comes from the absent name, not from the arguments.
    QCOMPARE(call(library), DeviceLibrary::Result());
    QCOMPARE(call(*m_library).has_value(), true);
}

void LibdcLibraryTest::everyEntryPointResolves() {
    for (int i = 0; i < kDeviceEntryPointCount; ++i) {
        // The failure message is the name of the entry point that did not resolve.
        QVERIFY2(m_library->hasEntryPoint(static_cast<DeviceEntryPoint>(i)),
                 kDeviceEntryPointNames[static_cast<std::size_t>(i)]);
    }
}

void LibdcLibraryTest::transfersPassTheLibrarysResult() {
    DeviceBuffer buffer{};
    buffer[0] = 0xde;
    buffer[1] = 0xad;
    // Two bytes written at 0x1234 and three read back: the third byte reads 0 after init's reset.
    QCOMPARE(m_library->dcWrite(kKeyboard, buffer, 2, 0x1234), DeviceLibrary::Result(0));
    DeviceBuffer readBack{};
    QCOMPARE(m_library->dcRead(kKeyboard, readBack, 3, 0x1234), DeviceLibrary::Result(0));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(readBack.data()), 3),
             QByteArray("\xde\xad\x00", 3));
    QCOMPARE(m_library->dcReadProp(kKeyboard, readBack, 2, 2), DeviceLibrary::Result(0));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(readBack.data()), 2), QByteArray("\x03\xe8"));

    // The simulator's refusals reach the caller as they are: no device, out of range.
    QCOMPARE(m_library->dcRead(QStringLiteral("HID\\Vid_04d9&Pid_ffff"), readBack, 1, 0),
             DeviceLibrary::Result(2));
    QCOMPARE(m_library->dcRead(kKeyboard, readBack, 2, 65535), DeviceLibrary::Result(4));
    QCOMPARE(m_library->dcReadProp(kKeyboard, readBack, 1, 99), DeviceLibrary::Result(4));
    // A size beyond the buffer never reaches the library.
    QCOMPARE(m_library->dcRead(kKeyboard, readBack, kDeviceBufferSize + 1, 0),
             DeviceLibrary::Result(kRefusedTransfer));
    // A negative size is refused the same way, with kRefusedTransfer in place of a library code.
    QCOMPARE(m_library->dcWrite(kKeyboard, buffer, -1, 0), DeviceLibrary::Result(kRefusedTransfer));
}

void LibdcLibraryTest::notificationPacksTwoBytes() {
    // Type 0x12 and data 0x34 show up as separate fields of the keyboard's lastNotification in the
    // simulator state.
    QCOMPARE(m_library->dcNotify(kKeyboard, 0x12, 0x34), DeviceLibrary::Result(0));
    const QJsonObject notification =
        keyboardState().value(QStringLiteral("lastNotification")).toObject();
    QCOMPARE(notification.value(QStringLiteral("type")).toInt(), 0x12);
    QCOMPARE(notification.value(QStringLiteral("data")).toInt(), 0x34);
}

void LibdcLibraryTest::callbacksComeFromTheLibrarysThread() {
    Recorder recorder;
    QCOMPARE(m_library->dcOnDeviceEvent(eventHandlerOf(recorder)), DeviceLibrary::Result(0));
    QCOMPARE(m_library->dconDeviceData(kKeyboard, kKeyboardPath, dataHandlerOf(recorder)),
             DeviceLibrary::Result(0));
    QString error;
    QVERIFY2(dcsim({QStringLiteral("event"), QStringLiteral("0x12345")}, &error),
             qPrintable(error));
    QVERIFY2(dcsim({QStringLiteral("data"), QStringLiteral("a1b2c3d4e5f6a7b8")}, &error),
             qPrintable(error));
    // No QTRY is needed here: the recorder is filled by the time dcsim returns.
    QCOMPARE(recorder.events(), std::vector<std::uint32_t>{0x12345u});
    const DeviceReport expected = {0xa1, 0xb2, 0xc3, 0xd4, 0xe5, 0xf6, 0xa7, 0xb8};
    QCOMPARE(recorder.reports(), std::vector<DeviceReport>(1, expected));
    // Every callback ran on a thread other than the test's own.
    QVERIFY(recorder.allOnOtherThreads());
    const QJsonObject data = simulatorState().value(QStringLiteral("dataCallback")).toObject();
    // The simulator records the path passed with the data registration.
    QCOMPARE(data.value(QStringLiteral("devicePath")).toString(), kKeyboardPath);
    // The recorder goes out of scope: nothing may call it any more.
    QCOMPARE(m_library->dcOnDeviceEvent(nullptr), DeviceLibrary::Result(0));
    QCOMPARE(m_library->dconDeviceData(kKeyboard, kKeyboardPath, nullptr),
             DeviceLibrary::Result(0));
}

void LibdcLibraryTest::aDestroyedBindingIsNoLongerCalled() {
    Recorder first;
    Recorder second;
    // A second binding loaded from the same file, alongside m_library.
    auto binding = std::make_unique<LibdcLibrary>(QStringLiteral(DC_LIBRARY_PATH));
    QCOMPARE(binding->dcOnDeviceEvent(eventHandlerOf(first)), DeviceLibrary::Result(0));
    QCOMPARE(binding->dconDeviceData(kKeyboard, kKeyboardPath, dataHandlerOf(first)),
             DeviceLibrary::Result(0));
    // Destroyed before any callback fires, so the events below reach nothing of first.
    binding.reset();
    QString error;
    QVERIFY2(dcsim({QStringLiteral("event"), QStringLiteral("1")}, &error), qPrintable(error));
    QVERIFY2(dcsim({QStringLiteral("data"), QStringLiteral("0102030405060708")}, &error),
             qPrintable(error));
    QVERIFY(first.events().empty());
    QVERIFY(first.reports().empty());

    // The library's registration belongs to whichever binding registered last.
    QCOMPARE(m_library->dcOnDeviceEvent(eventHandlerOf(second)), DeviceLibrary::Result(0));
    QVERIFY2(dcsim({QStringLiteral("event"), QStringLiteral("2")}, &error), qPrintable(error));
    // Only second sees event 2, and first, whose binding is gone, still sees nothing.
    QCOMPARE(second.events(), std::vector<std::uint32_t>{2});
    QVERIFY(first.events().empty());
    // Cleared before second goes out of scope, since its lambda holds a reference to it.
    QCOMPARE(m_library->dcOnDeviceEvent(nullptr), DeviceLibrary::Result(0));
}

void LibdcLibraryTest::handlerOverTheSimulator() {
    devices_handler handler(*m_library);
    QSignalSpy changed(&handler, &devices_handler::devicesChanged);
    QSignalSpy data(&handler, &devices_handler::deviceData);

    const QVector<DeviceSnapshotEntry> devices = decodeDeviceList(handler.getDevices());
    // The simulator reports two devices, the keyboard first, and the handler makes the keyboard
    // the data target, as the simulator state confirms.
    QCOMPARE(devices.size(), 2);
    QCOMPARE(devices.first().hardwareId, kKeyboard);
    QCOMPARE(devices.first().deviceId, QStringLiteral("KRV-K1"));
    const QJsonObject target = simulatorState().value(QStringLiteral("dataCallback")).toObject();
    QCOMPARE(target.value(QStringLiteral("hardwareId")).toString(), kKeyboard);
    QCOMPARE(target.value(QStringLiteral("devicePath")).toString(), kKeyboardPath);

    QString error;
    QVERIFY2(dcsim({QStringLiteral("event"), QStringLiteral("0x10002")}, &error),
             qPrintable(error));
    QVERIFY2(dcsim({QStringLiteral("data"), QStringLiteral("a1b2c3d4e5f6a7b8")}, &error),
             qPrintable(error));
    QTRY_COMPARE(changed.size(), 1);
    // Event code 0x10002 reaches the signal as its low 16 bits, 2, and as this handler's first
    // event it is acted on.
    QCOMPARE(changed.first().at(0).toInt(), 2);
    QTRY_COMPARE(data.size(), 1);
    QCOMPARE(data.first().at(0).toString(), QStringLiteral("a1b2c3d4e5f6a7b8"));

    DeviceBuffer buffer{};
    buffer[0] = 0x77;
    QCOMPARE(handler.write(kKeyboard, buffer, 1, 0x40), std::optional<int>(0));
    DeviceBuffer readBack{};
    QCOMPARE(handler.read(readBack, kKeyboard, 1, 0x40), std::optional<int>(0));
    QCOMPARE(int(readBack[0]), 0x77);
    // Address 0x10000 is refused by the simulator with code 4, which the handler passes through
    // inside the optional.
    QCOMPARE(handler.read(readBack, kKeyboard, 1, 0x10000), std::optional<int>(4));
}

void LibdcLibraryTest::handlerGoneWhileTheLibraryCallsBack() {
    auto handler = std::make_unique<devices_handler>(*m_library);
    QCOMPARE(decodeDeviceList(handler->getDevices()).size(), 2);
    int emitted = 0;
    connect(handler.get(), &devices_handler::devicesChanged, this, [&emitted] { ++emitted; });
    connect(handler.get(), &devices_handler::deviceData, this, [&emitted] { ++emitted; });
    QString error;
    // Posted to the handler, which goes before they are delivered.
    QVERIFY2(dcsim({QStringLiteral("event"), QStringLiteral("1")}, &error), qPrintable(error));
    QVERIFY2(dcsim({QStringLiteral("data"), QStringLiteral("0102030405060708")}, &error),
             qPrintable(error));
    handler.reset();
    // The library still calls what the handler registered.
    QVERIFY2(dcsim({QStringLiteral("event"), QStringLiteral("1")}, &error), qPrintable(error));
    QVERIFY2(dcsim({QStringLiteral("data"), QStringLiteral("0102030405060708")}, &error),
             qPrintable(error));
    // One loop pass delivers whatever was posted, yet nothing reaches the connected lambdas.
    QCoreApplication::processEvents();
    QCOMPARE(emitted, 0);
    // The simulator still holds an event callback after the handler has gone.
    QCOMPARE(simulatorState().value(QStringLiteral("eventCallback")).toBool(), true);
}

QTEST_GUILESS_MAIN(LibdcLibraryTest)
#include "tst_libdclibrary.moc"
