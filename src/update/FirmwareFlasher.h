#pragma once

#include "base/FirmwareImage.h"
#include "device/DeviceList.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <memory>

class DeviceLibrary;

// How long the flashing waits at each of its steps, in milliseconds.
struct FirmwareFlashWaits {
    int afterRestartRequest = 4000;
    int beforeSecondLook = 4000;  // when the boot loader is not there yet
    int beforeThirdLook = 5000;
    int afterErase = 1000;
    int afterBlock = 20;
    int beforeFinish = 100;
};

// Where the flashing's waits pass. The flasher's own clock lets real time pass while the thread's
// events are processed (FirmwareFlasher::waitWithEvents); a test can give one that only counts.
class FirmwareFlashClock {
public:
    virtual ~FirmwareFlashClock() = default;
    virtual void wait(int ms) = 0;
};

// The texts the flashing reports, in the order they can appear.
inline const QString kFirmwareFlashingText = QStringLiteral("正在更新固件，请勿插拔鼠标");
inline const QString kBootLoaderMissingText = QStringLiteral("鼠标更新失败。。。");
inline const QString kBlocksAcceptedText = QStringLiteral("更新成功");
inline const QString kBlocksRefusedText = QStringLiteral("更新失败");
inline const QString kVerificationPassedText = QStringLiteral("校验成功,启动设备。。。");
inline const QString kVerificationFailedText = QStringLiteral("校验失败，请重新更新");

enum class FirmwareFlashOutcome {
    NotStarted,         // no device, no library call to find it, or no usable image
    BootLoaderMissing,  // the device never came up in boot-loader mode; nothing was erased
    VerificationFailed,
    Verified,
};

// Writes a firmware image into the attached mouse through the device library: restart into the
// boot loader, erase, write the blocks, verify, start. Used on the GUI thread, where it keeps
// processing events while it waits: one flashing runs inside one call and the GUI stays live.
class FirmwareFlasher : public QObject {
    Q_OBJECT

public:
    explicit FirmwareFlasher(DeviceLibrary& library, FirmwareFlashWaits waits = {},
                             QObject* parent = nullptr);
    // Waits on the given clock, which must outlive the flasher.
    FirmwareFlasher(DeviceLibrary& library, FirmwareFlashWaits waits, FirmwareFlashClock& clock,
                    QObject* parent = nullptr);
    ~FirmwareFlasher() override;

    // Flashes the image file into the first device of the snapshot (the one with the lowest
    // DeviceID). When it does not start, statusChanged says only kFirmwareFlashingText (nothing
    // at all while another flashing runs) and errorString() says why.
    FirmwareFlashOutcome flashFirmware(const QMap<QString, DeviceSnapshotEntry>& deviceSnapshot,
                                       const QString& imagePath);
    QString errorString() const { return m_error; }

    // Waits ms milliseconds while the thread's events are processed.
    static void waitWithEvents(int ms);

signals:
    void statusChanged(const QString& text);

private:
    FirmwareFlashOutcome flash(const DeviceSnapshotEntry& device, const FirmwareImage& image);
    bool bootLoaderPresent();
    bool waitForBootLoader();
    // True when the last block was accepted; false also when no block could be sent.
    bool writeFirmwareBlocks(const FirmwareImage& image);

    DeviceLibrary& m_library;
    FirmwareFlashWaits m_waits;
    const std::unique_ptr<FirmwareFlashClock> m_ownClock;  // empty when a clock was given
    FirmwareFlashClock& m_clock;
    QString m_error;
    bool m_flashing = false;
};
