#include "update/FirmwareFlasher.h"

#include "device/DeviceLibrary.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstring>

namespace {

const QString kBootLoaderId = QString::fromUtf16(kBootLoaderHardwareId);
// The longest single pass of the event loop inside a wait.
constexpr int kWaitSliceMs = 100;

class EventLoopClock final : public FirmwareFlashClock {
public:
    void wait(int ms) override { FirmwareFlasher::waitWithEvents(ms); }
};

}  // namespace

FirmwareFlasher::FirmwareFlasher(DeviceLibrary& library, FirmwareFlashWaits waits, QObject* parent)
    : QObject(parent),
      m_library(library),
      m_waits(waits),
      m_ownClock(std::make_unique<EventLoopClock>()),
      m_clock(*m_ownClock) {}

FirmwareFlasher::FirmwareFlasher(DeviceLibrary& library, FirmwareFlashWaits waits,
                                 FirmwareFlashClock& clock, QObject* parent)
    : QObject(parent), m_library(library), m_waits(waits), m_clock(clock) {}

FirmwareFlasher::~FirmwareFlasher() = default;

FirmwareFlashOutcome FirmwareFlasher::flashFirmware(
    const QMap<QString, DeviceSnapshotEntry>& deviceSnapshot, const QString& imagePath) {
    Q_ASSERT(QThread::currentThread() == thread());
    // The waits run the event loop, which could deliver a second request to flash.
    if (m_flashing) {
        return FirmwareFlashOutcome::NotStarted;
    }
    m_error.clear();
    emit statusChanged(kFirmwareFlashingText);
    if (deviceSnapshot.isEmpty()) {
        m_error = QStringLiteral("no device is attached");
        return FirmwareFlashOutcome::NotStarted;
    }
    // A copy, so that device events during the waits do not change the target.
    const DeviceSnapshotEntry device = deviceSnapshot.first();
    if (m_library.dcDeviceExist(device.hardwareId) != DeviceLibrary::Result(0)) {
        m_error = QStringLiteral("the device %1 is not present").arg(device.hardwareId);
        return FirmwareFlashOutcome::NotStarted;
    }
    const std::optional<FirmwareImage> image = FirmwareImage::load(imagePath, &m_error);
    if (!image) {
        return FirmwareFlashOutcome::NotStarted;
    }
    m_flashing = true;
    const FirmwareFlashOutcome outcome = flash(device, *image);
    m_flashing = false;
    return outcome;
}

FirmwareFlashOutcome FirmwareFlasher::flash(const DeviceSnapshotEntry& device,
                                            const FirmwareImage& image) {
    // The restart request goes only to a library that knows the boot loader; its answer tells
    // nothing, the device's appearance does.
    if (m_library.hasEntryPoint(DeviceEntryPoint::dcRebootRom)) {
        m_library.dcReset(device.hardwareId, 1, 0);
    }
    m_clock.wait(m_waits.afterRestartRequest);
    if (!waitForBootLoader()) {
        m_error = QStringLiteral("the device did not restart into its boot loader");
        emit statusChanged(kBootLoaderMissingText);
        return FirmwareFlashOutcome::BootLoaderMissing;
    }

    m_library.dcEraseRom(kBootLoaderId);
    m_clock.wait(m_waits.afterErase);
    // A refused block does not stop the update: the verification decides.
    emit statusChanged(writeFirmwareBlocks(image) ? kBlocksAcceptedText : kBlocksRefusedText);

    const DeviceLibrary::Result check = m_library.dcCheckRom(
        kBootLoaderId, static_cast<std::uint32_t>(image.dataSize()), image.checkValue());
    if (check != DeviceLibrary::Result(0)) {
        m_error = QStringLiteral("the device did not verify the written image");
        emit statusChanged(kVerificationFailedText);
        return FirmwareFlashOutcome::VerificationFailed;
    }
    emit statusChanged(kVerificationPassedText);
    m_clock.wait(m_waits.beforeFinish);
    m_library.dcFinishUpdateRom(kBootLoaderId);
    return FirmwareFlashOutcome::Verified;
}

bool FirmwareFlasher::bootLoaderPresent() {
    return m_library.dcDeviceExist(kBootLoaderId) == DeviceLibrary::Result(0);
}

bool FirmwareFlasher::waitForBootLoader() {
    if (bootLoaderPresent()) {
        return true;
    }
    m_clock.wait(m_waits.beforeSecondLook);
    if (bootLoaderPresent()) {
        return true;
    }
    m_clock.wait(m_waits.beforeThirdLook);
    return bootLoaderPresent();
}

bool FirmwareFlasher::writeFirmwareBlocks(const FirmwareImage& image) {
    if (!m_library.hasEntryPoint(DeviceEntryPoint::dcBornRom)) {
        return false;
    }
    // A size that is a multiple of the block size ends with an empty block, which tells the
    // boot loader that the image is complete.
    const int size = static_cast<int>(image.dataSize());
    const int blocks = size / kFirmwareBlockSize + 1;
    DeviceLibrary::Result last;
    for (int i = 0; i < blocks; ++i) {
        const int offset = kFirmwareBlockSize * i;
        const int length = std::min(size - offset, kFirmwareBlockSize);
        DeviceBuffer block{};
        std::memcpy(block.data(), image.data(offset), static_cast<std::size_t>(length));
        last = m_library.dcBornRom(kBootLoaderId, block, length, offset);
        m_clock.wait(m_waits.afterBlock);
    }
    return last == DeviceLibrary::Result(0);
}

void FirmwareFlasher::waitWithEvents(int ms) {
    const QDeadlineTimer deadline(std::max(ms, 0));
    while (!deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(
            static_cast<int>(std::min<qint64>(deadline.remainingTime(), kWaitSliceMs)), &loop,
            &QEventLoop::quit);
        loop.exec();
    }
}
