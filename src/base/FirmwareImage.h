#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// The firmware file update.bin as the flashing reads it: a fixed-size, zero-padded buffer with a
// header, the firmware data and, behind the data area, its size and check value.
class FirmwareImage {
public:
    static constexpr int kImageSize = 67170;
    static constexpr int kMagicOffset = 0;
    static constexpr int kReservedOffset = 4;
    static constexpr int kDataOffset = 264;
    static constexpr int kSizeOffset = 66113;
    static constexpr int kCheckValueOffset = 66121;
    static constexpr int kDataAreaSize = kSizeOffset - kDataOffset;  // 65849
    static constexpr std::uint32_t kMagic = 4118;

    // The image in the file; nothing when the file cannot be read or is not a usable image.
    static std::optional<FirmwareImage> load(const QString& path, QString* error);
    // The image in bytes; a shorter input leaves the rest zero. Refused: a wrong header, more
    // bytes than the image holds, and a data size the data area cannot hold (it would read past
    // the buffer).
    static std::optional<FirmwareImage> fromBytes(const QByteArray& bytes, QString* error);

    // Number of firmware data bytes, 0..kDataAreaSize.
    std::int64_t dataSize() const { return m_dataSize; }
    std::uint32_t checkValue() const { return m_checkValue; }
    // The firmware data from offset on; offset lies inside the data area.
    const unsigned char* data(int offset) const;

private:
    explicit FirmwareImage(QByteArray buffer);

    QByteArray m_buffer;  // kImageSize bytes
    std::int64_t m_dataSize = 0;
    std::uint32_t m_checkValue = 0;
};
