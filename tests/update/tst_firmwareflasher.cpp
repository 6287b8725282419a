// The firmware flashing against the device simulator built with the project, loaded as the real
// device library; dcsim shows what reached the device. The flasher waits on a manual clock, so the
// seconds it would wait for a device pass at once.

#include "FirmwareImageBytes.h"
#include "ManualFlashClock.h"
#include "SimulatorState.h"
#include "ToolRun.h"
#include "base/Crc32.h"
#include "device/LibdcLibrary.h"
#include "update/FirmwareFlasher.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <QtTest>
#include <limits>
#include <memory>

namespace {

const QString kMouse = QStringLiteral("HID\\Vid_04d9&Pid_a0f2");
const QString kBootLoader = QString::fromUtf16(kBootLoaderHardwareId);
// The simulator's boot loader never comes up within a test with this delay.
constexpr int kNeverMs = 600000;
// How long the test waits for the simulator's own thread to bring a restarted device back.
constexpr int kSimulatorMs = 10000;

QByteArray randomFirmware(int size) {
    QByteArray data(size, '\0');
    for (char& byte : data) {
        byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
    }
    return data;
}

// The mouse as the simulator reports it, in normal or boot-loader mode.
QJsonObject mouseState() {
    return simDeviceIn(simulatorState(QStringLiteral(DCSIM_PATH)), kMouse);
}

QJsonObject mouseImage() {
    return mouseState().value(QStringLiteral("firmwareImage")).toObject();
}

QStringList texts(const QSignalSpy& spy) {
    QStringList result;
    for (const QList<QVariant>& arguments : spy) {
        result << arguments.at(0).toString();
    }
    return result;
}

}  // namespace

class FirmwareFlasherTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void flashesTheImage_data();
    void flashesTheImage();
    void bootLoaderNeverAppears();
    void refusesWithoutTouchingTheDevice_data();
    void refusesWithoutTouchingTheDevice();
    void realClockRunsEventsWhileItWaits();

private:
    // Reloads the simulator with one mouse whose boot loader comes up after delayMs; with
    // inBootLoader the mouse is in its boot loader already.
    void configure(int bootLoaderDelayMs, bool inBootLoader = false);
    // Brings the mouse's boot loader up in the wait numbered upInWait: the simulator's own restart
    // for the first wait, otherwise a simulator whose boot loader never comes up by itself is
    // reloaded with the mouse in its boot loader at that wait.
    void bringBootLoaderUpInWait(ManualFlashClock& clock, int upInWait);
    QString writeImage(const QByteArray& bytes);
    QMap<QString, DeviceSnapshotEntry> snapshot();
    void verifyUntouched();

    QTemporaryDir m_dir;
    std::unique_ptr<LibdcLibrary> m_library;
};

void FirmwareFlasherTest::configure(int bootLoaderDelayMs, bool inBootLoader) {
    const QJsonObject mouse{
        {QStringLiteral("DeviceID"), QStringLiteral("KRV-M1")},
        {QStringLiteral("Version"), QStringLiteral("1.0.0")},
        {QStringLiteral("SN"), QStringLiteral("M1SIM0000001")},
        {QStringLiteral("DevicePath"), QStringLiteral("/dev/hidraw-sim1")},
        {QStringLiteral("HardwareID"), kMouse},
        {QStringLiteral("bootLoader"), inBootLoader},
    };
    const QJsonObject config{
        {QStringLiteral("bootLoaderDelayMs"), bootLoaderDelayMs},
        {QStringLiteral("restartDelayMs"), 0},
        {QStringLiteral("devices"), QJsonArray{mouse}},
    };
    QSaveFile file(m_dir.filePath(QStringLiteral("dc-sim.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(QJsonDocument(config).toJson()) > 0);
    QVERIFY(file.commit());
    const ToolResult reset = runTool(QStringLiteral(DCSIM_PATH), {QStringLiteral("reset")});
    QVERIFY2(reset.exitCode == 0, qPrintable(describe(reset)));
}

void FirmwareFlasherTest::bringBootLoaderUpInWait(ManualFlashClock& clock, int upInWait) {
    configure(upInWait == 1 ? 0 : kNeverMs);
    clock.setOnWait([this, upInWait](int number) {
        if (number != upInWait) {
            return;
        }
        if (upInWait > 1) {
            configure(kNeverMs, true);
        }
        const bool up = QTest::qWaitFor(
            [] {
                const QJsonObject mouse = mouseState();
                return mouse.value(QStringLiteral("present")).toBool() &&
                       mouse.value(QStringLiteral("listedHardwareId")).toString() == kBootLoader;
            },
            kSimulatorMs);
        QVERIFY2(up, "the simulator did not bring the boot loader up");
    });
}

QString FirmwareFlasherTest::writeImage(const QByteArray& bytes) {
    const QString path = m_dir.filePath(QStringLiteral("update.bin"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return {};
    }
    return path;
}

QMap<QString, DeviceSnapshotEntry> FirmwareFlasherTest::snapshot() {
    DeviceList list;
    QMap<QString, DeviceSnapshotEntry> devices;
    if (m_library->dcDevices(kDeviceFilter, list) == DeviceLibrary::Result(0)) {
        for (const DeviceSnapshotEntry& entry : decodeDeviceList(list)) {
            devices.insert(entry.deviceId, entry);
        }
    }
    return devices;
}

// Nothing reached the mouse: still in normal mode, its image neither erased nor rewritten.
void FirmwareFlasherTest::verifyUntouched() {
    const QJsonObject mouse = mouseState();
    QCOMPARE(mouse.value(QStringLiteral("listedHardwareId")).toString(), kMouse);
    QCOMPARE(mouse.value(QStringLiteral("bootLoader")).toBool(true), false);
    QCOMPARE(mouse.value(QStringLiteral("Version")).toString(), QStringLiteral("1.0.0"));
    const QJsonObject image = mouse.value(QStringLiteral("firmwareImage")).toObject();
    QCOMPARE(image.value(QStringLiteral("erased")).toBool(true), false);
    QCOMPARE(image.value(QStringLiteral("size")).toInt(-1), 0);
}

void FirmwareFlasherTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    // The library writes its state file at process exit, after this object is gone.
    m_dir.setAutoRemove(false);
    const QString configPath = m_dir.filePath(QStringLiteral("dc-sim.json"));
    QVERIFY(QFile::copy(QStringLiteral(DC_SIM_CONFIG_PATH), configPath));
    qputenv("DC_SIM_CONFIG", QFile::encodeName(configPath));
    qputenv("DC_SIM_STATE", QFile::encodeName(m_dir.filePath(QStringLiteral("state.json"))));
    qputenv("DC_SIM_SOCKET", QFile::encodeName(m_dir.filePath(QStringLiteral("sim.sock"))));
    m_library = std::make_unique<LibdcLibrary>(QStringLiteral(DC_LIBRARY_PATH));
    QVERIFY2(m_library->isLoaded(), qPrintable(m_library->errorString()));
    // The simulator starts at the first call.
    QVERIFY(m_library->dcDeviceExist(kMouse).has_value());
}

void FirmwareFlasherTest::init() {
    configure(0);
}

void FirmwareFlasherTest::flashesTheImage_data() {
    QTest::addColumn<int>("bootLoaderUpInWait");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("rightCheckValue");
    QTest::addColumn<QStringList>("expectedTexts");

    const QStringList verified{kFirmwareFlashingText, kBlocksAcceptedText, kVerificationPassedText};
    QTest::newRow("whole blocks, then an empty one") << 1 << 4000 << true << verified;
    QTest::newRow("a last block of one byte") << 1 << 4001 << true << verified;
    QTest::newRow("the whole data area") << 1 << FirmwareImage::kDataAreaSize << true << verified;
    QTest::newRow("empty firmware") << 1 << 0 << true << verified;
    QTest::newRow("boot loader at the second look") << 2 << 4001 << true << verified;
    QTest::newRow("boot loader at the third look") << 3 << 4001 << true << verified;
    QTest::newRow("wrong check value")
        << 1 << 4001 << false
        << QStringList{kFirmwareFlashingText, kBlocksAcceptedText, kVerificationFailedText};
}

void FirmwareFlasherTest::flashesTheImage() {
    QFETCH(int, bootLoaderUpInWait);
    QFETCH(int, size);
    QFETCH(bool, rightCheckValue);
    QFETCH(QStringList, expectedTexts);
    ManualFlashClock clock;
    bringBootLoaderUpInWait(clock, bootLoaderUpInWait);

    const QByteArray firmware = randomFirmware(size);
    const std::uint32_t crc = crc32Of(firmware);
    const QString path =
        writeImage(firmwareImageBytes(firmware, size, rightCheckValue ? crc : ~crc));
    QVERIFY(!path.isEmpty());

    const FirmwareFlashWaits waits;
    FirmwareFlasher flasher(*m_library, waits, clock);
    QSignalSpy spy(&flasher, &FirmwareFlasher::statusChanged);
    // What the device holds once the blocks are written, before it is told to start.
    QJsonObject image;
    connect(&flasher, &FirmwareFlasher::statusChanged, this, [&image](const QString& text) {
        if (text == kBlocksAcceptedText || text == kBlocksRefusedText) {
            image = mouseImage();
        }
    });
    const FirmwareFlashOutcome outcome = flasher.flashFirmware(snapshot(), path);
    QCOMPARE(texts(spy), expectedTexts);

    // The device's time to restart, one look per wait until the boot loader is there, the erase,
    // every block (a size that fills whole blocks ends with an empty one), the start.
    QList<int> expectedWaits{waits.afterRestartRequest, waits.beforeSecondLook,
                             waits.beforeThirdLook};
    expectedWaits.resize(bootLoaderUpInWait);
    expectedWaits << waits.afterErase;
    expectedWaits << QList<int>(size / kFirmwareBlockSize + 1, waits.afterBlock);
    if (rightCheckValue) {
        expectedWaits << waits.beforeFinish;
    }
    QCOMPARE(clock.waits(), expectedWaits);

    QCOMPARE(image.value(QStringLiteral("size")).toInt(), size);
    QCOMPARE(image.value(QStringLiteral("crc32")).toString(),
             QStringLiteral("0x%1").arg(crc, 8, 16, QLatin1Char('0')));
    if (!rightCheckValue) {
        QCOMPARE(outcome, FirmwareFlashOutcome::VerificationFailed);
        // Not told to start an image it could not verify.
        QCOMPARE(mouseState().value(QStringLiteral("listedHardwareId")).toString(), kBootLoader);
        return;
    }
    QCOMPARE(outcome, FirmwareFlashOutcome::Verified);
    QVERIFY2(flasher.errorString().isEmpty(), qPrintable(flasher.errorString()));
    // The device restarts with the new firmware.
    QTRY_VERIFY(mouseState().value(QStringLiteral("present")).toBool());
    QCOMPARE(mouseState().value(QStringLiteral("listedHardwareId")).toString(), kMouse);
    // A new version runs only when the device verified the image.
    QCOMPARE(mouseState().value(QStringLiteral("Version")).toString(), QStringLiteral("1.0.1"));
}

// At the usual waits the flasher looks for the boot loader 4, 8 and 13 seconds after asking the
// device to restart, then gives up without erasing anything.
void FirmwareFlasherTest::bootLoaderNeverAppears() {
    configure(kNeverMs);
    const QByteArray firmware = randomFirmware(3000);
    const QString path =
        writeImage(firmwareImageBytes(firmware, firmware.size(), crc32Of(firmware)));
    QVERIFY(!path.isEmpty());

    ManualFlashClock clock;
    FirmwareFlasher flasher(*m_library, FirmwareFlashWaits(), clock);
    QSignalSpy spy(&flasher, &FirmwareFlasher::statusChanged);
    QCOMPARE(flasher.flashFirmware(snapshot(), path), FirmwareFlashOutcome::BootLoaderMissing);
    QCOMPARE(clock.waits(), (QList<int>{4000, 4000, 5000}));
    QCOMPARE(texts(spy), (QStringList{kFirmwareFlashingText, kBootLoaderMissingText}));
    QVERIFY(!flasher.errorString().isEmpty());
    // Restarting, never erased.
    const QJsonObject mouse = mouseState();
    QCOMPARE(mouse.value(QStringLiteral("present")).toBool(true), false);
    QCOMPARE(mouseImage().value(QStringLiteral("erased")).toBool(true), false);
}

void FirmwareFlasherTest::refusesWithoutTouchingTheDevice_data() {
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<bool>("withDevice");

    const QByteArray firmware = randomFirmware(4000);
    const std::uint32_t crc = crc32Of(firmware);
    QTest::newRow("negative size") << firmwareImageBytes(firmware, -1, crc) << true;
    QTest::newRow("most negative size")
        << firmwareImageBytes(firmware, std::numeric_limits<qint64>::min(), crc) << true;
    QTest::newRow("size one past the data area")
        << firmwareImageBytes(firmware, FirmwareImage::kDataAreaSize + 1, crc) << true;
    QTest::newRow("size whose low 32 bits fit")
        << firmwareImageBytes(firmware, 0x100000000LL + 4000, crc) << true;
    QTest::newRow("wrong first word") << firmwareImageBytes(firmware, 4000, crc, 4119) << true;
    QTest::newRow("longer than the image")
        << firmwareImageBytes(firmware, 4000, crc) + QByteArray(1, '\0') << true;
    QTest::newRow("no device") << firmwareImageBytes(firmware, 4000, crc) << false;
}

void FirmwareFlasherTest::refusesWithoutTouchingTheDevice() {
    QFETCH(QByteArray, image);
    QFETCH(bool, withDevice);
    const QString path = writeImage(image);
    QVERIFY(!path.isEmpty());

    ManualFlashClock clock;
    FirmwareFlasher flasher(*m_library, FirmwareFlashWaits(), clock);
    QSignalSpy spy(&flasher, &FirmwareFlasher::statusChanged);
    const QMap<QString, DeviceSnapshotEntry> devices =
        withDevice ? snapshot() : QMap<QString, DeviceSnapshotEntry>();
    QCOMPARE(flasher.flashFirmware(devices, path), FirmwareFlashOutcome::NotStarted);
    QVERIFY(!flasher.errorString().isEmpty());
    QCOMPARE(texts(spy), QStringList{kFirmwareFlashingText});
    QVERIFY(clock.waits().isEmpty());
    verifyUntouched();
}

// The flasher's own clock: the GUI stays live while it waits, and the wait is not cut short.
void FirmwareFlasherTest::realClockRunsEventsWhileItWaits() {
    bool eventDelivered = false;
    QTimer::singleShot(0, this, [&eventDelivered] { eventDelivered = true; });
    QElapsedTimer elapsed;
    elapsed.start();
    FirmwareFlasher::waitWithEvents(30);
    QVERIFY(eventDelivered);
    QVERIFY2(elapsed.elapsed() >= 30, qPrintable(QString::number(elapsed.elapsed())));
}

QTEST_GUILESS_MAIN(FirmwareFlasherTest)
#include "tst_firmwareflasher.moc"
