/*
 * Tests devices_handler against FakeDeviceLibrary, whose callbacks each test fires by hand, mostly
 * from a separate std::thread through onLibraryThread. Before each test, init builds a fresh
 * library and a handler over it, and cleanup tears them down in the reverse order. The tests check
 * that the handler emits its signals only on its own thread once the event loop runs, and that
 * callbacks reaching a destroyed handler emit nothing. They also check which enumerated device
 * becomes the data target, and that transfers return the library's result inside an optional that
 * is empty when the entry point is absent.
 */
#include "FakeDeviceLibrary.h"

#include "device/devices_handler.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <thread>

namespace {

// Every byte mixes a letter digit and a numeral digit, so the lower-case hex check below catches
// upper-case output or swapped digits.
const DeviceReport kReport = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0xA7, 0xB8};

// Runs fire on a thread of its own, as the library calls back on a thread of its own, and
// returns once it has run: whatever it posted is then waiting in the handler's queue. True when
// every callback it fired was registered.
template <typename Fire>
bool onLibraryThread(Fire fire) {
    // Captured by reference and read only after join, so the value returned is the one fire
    // produced on the other thread.
    bool fired = false;
    std::thread libraryThread([&fired, &fire] { fired = fire(); });
    libraryThread.join();
    return fired;
}

}  // namespace

class DevicesHandlerTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyFifthDeviceEventIsActedOn();
    void dataReportIsEightBytesInLowerCaseHex();
    void callbacksArriveOnTheHandlersThread();
    void callbacksAfterTheHandlerIsGoneDoNothing();
    void callbacksWhileTheHandlerIsDestroyed();
    void enumerationTargetsTheFirstDevice();
    void emptyEnumerationKeepsTheDataTarget();
    void enumerationWithoutTheLibrary_data();
    void enumerationWithoutTheLibrary();
    void transfersAnswerTheLibrarysResult();

private:
    std::unique_ptr<FakeDeviceLibrary> m_library;
    std::unique_ptr<devices_handler> m_handler;
};

// Each test gets a fresh fake and a handler over it, so recorded calls, registrations and the
// handler's event count all start from nothing.
void DevicesHandlerTest::init() {
    m_library = std::make_unique<FakeDeviceLibrary>();
    m_handler = std::make_unique<devices_handler>(*m_library);
}

// The handler is destroyed first, so it never outlives the library it was built over.
void DevicesHandlerTest::cleanup() {
    m_handler.reset();
    m_library.reset();
}

void DevicesHandlerTest::everyFifthDeviceEventIsActedOn() {
    QSignalSpy changed(m_handler.get(), &devices_handler::devicesChanged);
    QList<int> acted;
    for (int call = 1; call <= 11; ++call) {
        // Every call has a different code: call 6 gives 0x12346, whose low 16 bits are 0x2346, or
        // 9030.
        const std::uint32_t code = 0x12340u + static_cast<std::uint32_t>(call);
        QVERIFY(onLibraryThread([this, code] { return m_library->fireDeviceEvent(code); }));
        // Delivers the queued signal now, so any emission seen below belongs to this call alone.
        QCoreApplication::processEvents();
        if (!changed.isEmpty()) {
            acted.append(call);
            // The low 16 bits of the code, as an unsigned number.
            QCOMPARE(changed.takeFirst().at(0).toInt(), int(code & 0xffff));
        }
    }
    // The first event and each fifth one after it are acted on: calls 1, 6 and 11 of the 11.
    QCOMPARE(acted, QList<int>({1, 6, 11}));
}

void DevicesHandlerTest::dataReportIsEightBytesInLowerCaseHex() {
    m_library->records = {FakeDeviceLibrary::record("KRV-K1", "hw", "/dev/k")};
    // Enumerating first registers the data callback for the one record; without it fireDeviceData
    // finds nothing registered and onLibraryThread returns false.
    m_handler->getDevices();
    QSignalSpy data(m_handler.get(), &devices_handler::deviceData);
    QVERIFY(onLibraryThread([this] { return m_library->fireDeviceData(kReport); }));
    // The signal is queued to this thread, so QTRY_COMPARE spins the event loop until it arrives.
    QTRY_COMPARE(data.size(), 1);
    QCOMPARE(data.first().at(0).toString(), QStringLiteral("a1b2c3d4e5f6a7b8"));
    // Each byte gives exactly two zero-padded digits: 0x00 gives 00 and 0x0f gives 0f.
    QCOMPARE(devices_handler::hexOfReport({0x00, 0x0f, 0xf0, 0xff, 0x01, 0x10, 0x9a, 0xbc}),
             QStringLiteral("000ff0ff01109abc"));
}

void DevicesHandlerTest::callbacksArriveOnTheHandlersThread() {
    m_library->records = {FakeDeviceLibrary::record("KRV-K1", "hw", "/dev/k")};
    m_handler->getDevices();
    QList<QThread*> threads;
    // Qt::DirectConnection runs each lambda on whichever thread emits, so the recorded thread is
    // the emitter's.
    connect(
        m_handler.get(), &devices_handler::devicesChanged, this,
        [&threads] { threads.append(QThread::currentThread()); }, Qt::DirectConnection);
    connect(
        m_handler.get(), &devices_handler::deviceData, this,
        [&threads] { threads.append(QThread::currentThread()); }, Qt::DirectConnection);

    QVERIFY(onLibraryThread(
        [this] { return m_library->fireDeviceEvent(1) && m_library->fireDeviceData(kReport); }));
    // Nothing was emitted on the library's thread: both wait for this thread's event loop.
    QVERIFY(threads.isEmpty());
    QTRY_COMPARE(threads.size(), 2);
    // Both signals were emitted on the handler's thread, the test's own thread where init created
    // it.
    QCOMPARE(threads.at(0), m_handler->thread());
    QCOMPARE(threads.at(1), m_handler->thread());
}

void DevicesHandlerTest::callbacksAfterTheHandlerIsGoneDoNothing() {
    m_library->records = {FakeDeviceLibrary::record("KRV-K1", "hw", "/dev/k")};
    m_handler->getDevices();
    int emitted = 0;
    connect(m_handler.get(), &devices_handler::devicesChanged, this, [&emitted] { ++emitted; });
    connect(m_handler.get(), &devices_handler::deviceData, this, [&emitted] { ++emitted; });

    // Posted while the handler lives, delivered after it has gone.
    QVERIFY(onLibraryThread(
        [this] { return m_library->fireDeviceEvent(1) && m_library->fireDeviceData(kReport); }));
    // Destroying the handler before processEvents leaves the two posts from above with no receiver
    // when the loop runs.
    m_handler.reset();
    QCoreApplication::processEvents();
    // Arriving after it has gone: the library still holds the handler's callables.
    QVERIFY(onLibraryThread(
        [this] { return m_library->fireDeviceEvent(1) && m_library->fireDeviceData(kReport); }));
    QCoreApplication::processEvents();
    // Zero covers both batches: those posted while the handler lived and those fired after it had
    // gone.
    QCOMPARE(emitted, 0);

    // A new handler on the same library counts from its own first event.
    devices_handler next(*m_library);
    QSignalSpy changed(&next, &devices_handler::devicesChanged);
    QVERIFY(onLibraryThread([this] { return m_library->fireDeviceEvent(7); }));
    QTRY_COMPARE(changed.size(), 1);
    // Code 7 has no bits above the low 16, so the reported value equals the code.
    QCOMPARE(changed.first().at(0).toInt(), 7);
}

void DevicesHandlerTest::callbacksWhileTheHandlerIsDestroyed() {
    m_library->records = {FakeDeviceLibrary::record("KRV-K1", "hw", "/dev/k")};
    m_handler->getDevices();
    QSignalSpy data(m_handler.get(), &devices_handler::deviceData);
    std::atomic<bool> stop{false};
    // Up to 20000 event and data pairs, ending early once stop is set, so the thread is still
    // firing when the handler is reset.
    std::thread libraryThread([this, &stop] {
        for (int i = 0; i < 20000 && !stop; ++i) {
            m_library->fireDeviceEvent(2);
            m_library->fireDeviceData(kReport);
        }
    });
    // The handler goes away in the middle of a stream of callbacks.
    QTRY_VERIFY(!data.isEmpty());
    m_handler.reset();
    QCoreApplication::processEvents();
    // Stop and join come only after the reset and a drain, so callbacks keep arriving across the
    // destruction.
    stop = true;
    libraryThread.join();
    // Drains anything posted before the join; no comparison follows, and the test passes by
    // running to its end.
    QCoreApplication::processEvents();
}

void DevicesHandlerTest::enumerationTargetsTheFirstDevice() {
    m_library->records = {FakeDeviceLibrary::record("KRV-K1", "HID\\Vid_04d9&Pid_a0f1", "/dev/k"),
                          FakeDeviceLibrary::record("KRV-M1", "HID\\Vid_04d9&Pid_a0f2", "/dev/m")};
    const DeviceList list = m_handler->getDevices();
    // reportedCount is 2 for the two records, and the decoded list keeps their order.
    QCOMPARE(list.reportedCount(), quint16(2));
    QCOMPARE(decodeDeviceList(list).at(1).deviceId, QStringLiteral("KRV-M1"));
    // Enumeration makes exactly one recorded library call, dcDevices, with its where argument
    // fixed at 0xFFA00001.
    QCOMPARE(m_library->calls.size(), 1);
    QCOMPARE(m_library->calls.first().function, QStringLiteral("dcDevices"));
    QCOMPARE(m_library->calls.first().where, int(0xFFA00001u));
    // The data callback targets the first record's hardware id, not the last one enumerated.
    QCOMPARE(m_library->dataCallbackFor, QStringLiteral("HID\\Vid_04d9&Pid_a0f1"));
}

void DevicesHandlerTest::emptyEnumerationKeepsTheDataTarget() {
    m_library->records = {FakeDeviceLibrary::record("KRV-K1", "HID\\Vid_04d9&Pid_a0f1", "/dev/k")};
    m_handler->getDevices();
    m_library->records.clear();
    // A later enumeration that finds nothing reports zero and leaves the earlier data target
    // registered, so reports still arrive.
    QCOMPARE(m_handler->getDevices().reportedCount(), quint16(0));
    QCOMPARE(m_library->dataCallbackFor, QStringLiteral("HID\\Vid_04d9&Pid_a0f1"));
    QSignalSpy data(m_handler.get(), &devices_handler::deviceData);
    QVERIFY(onLibraryThread([this] { return m_library->fireDeviceData(kReport); }));
    QTRY_COMPARE(data.size(), 1);
}

void DevicesHandlerTest::enumerationWithoutTheLibrary_data() {
    // The rows differ only in loaded; both mark dcDevices absent, so the second row covers a
    // loaded library lacking that entry point.
    QTest::addColumn<bool>("loaded");
    QTest::newRow("library not loaded") << false;
    QTest::newRow("no dcDevices") << true;
}

void DevicesHandlerTest::enumerationWithoutTheLibrary() {
    QFETCH(bool, loaded);
    m_library->loaded = loaded;
    m_library->absent = {DeviceEntryPoint::dcDevices};
    m_library->records = {FakeDeviceLibrary::record("KRV-K1", "hw", "/dev/k")};
    const DeviceList list = m_handler->getDevices();
    QCOMPARE(list.reportedCount(), quint16(0));
    // Neither case reaches the library: no call is recorded and no data target is set, so the
    // fake's records are never seen.
    QVERIFY(m_library->calls.isEmpty());
    QVERIFY(m_library->dataCallbackFor.isEmpty());
}

void DevicesHandlerTest::transfersAnswerTheLibrarysResult() {
    DeviceBuffer buffer{};
    buffer[0] = 0x5a;
    // A one-byte write at 0x20 lands in the fake's memory there and reads back; with no results
    // set yet, both transfers return 0.
    QCOMPARE(m_handler->write(QStringLiteral("hw"), buffer, 1, 0x20), std::optional<int>(0));
    QCOMPARE(m_library->memory.at(0x20), char(0x5a));
    DeviceBuffer readBack{};
    QCOMPARE(m_handler->read(readBack, QStringLiteral("hw"), 1, 0x20), std::optional<int>(0));
    QCOMPARE(int(readBack[0]), 0x5a);

    m_library->readResult = 3;
    m_library->writeResult = 5;
    m_library->notifyResult = 6;
    QCOMPARE(m_handler->read(readBack, QStringLiteral("hw"), 1, 0x20), std::optional<int>(3));
    QCOMPARE(m_handler->write(QStringLiteral("hw"), buffer, 1, 0x20), std::optional<int>(5));
    // 0x1ff and 0x302 are cut to their low bytes, 0xff and 0x02.
    QCOMPARE(m_handler->notify(QStringLiteral("hw"), 0x1ff, 0x302), std::optional<int>(6));
    // Only the low byte of type and data reaches the library.
    QCOMPARE(m_library->lastNotifyType, std::uint8_t(0xff));
    QCOMPARE(m_library->lastNotifyData, std::uint8_t(0x02));

    m_library->absent = {DeviceEntryPoint::dcRead, DeviceEntryPoint::dcWrite,
                         DeviceEntryPoint::dcNotify};
    // With the entry points absent the optional is empty, which callers can tell apart from a
    // library result of 0.
    QCOMPARE(m_handler->read(readBack, QStringLiteral("hw"), 1, 0x20), std::optional<int>());
    QCOMPARE(m_handler->write(QStringLiteral("hw"), buffer, 1, 0x20), std::optional<int>());
    QCOMPARE(m_handler->notify(QStringLiteral("hw"), 1, 1), std::optional<int>());
}

QTEST_GUILESS_MAIN(DevicesHandlerTest)
#include "tst_deviceshandler.moc"
