#pragma once

#include <QByteArray>
#include <QtEndian>
#include <algorithm>
#include <cstdint>

#include "update/FirmwareImage.h"

// The CRC-32 the device computes over the firmware it has received.
inline std::uint32_t firmwareCrc32(const QByteArray& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char byte : data) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

// An update.bin holding the firmware data; sizeField and checkValue as they go into the file.
inline QByteArray firmwareImageBytes(const QByteArray& firmware, qint64 sizeField,
                                     std::uint32_t checkValue,
                                     std::uint32_t magic = FirmwareImage::kMagic) {
    QByteArray image(FirmwareImage::kImageSize, '\0');
    qToLittleEndian<quint32>(magic, image.data() + FirmwareImage::kMagicOffset);
    std::copy(firmware.cbegin(), firmware.cend(), image.begin() + FirmwareImage::kDataOffset);
    qToLittleEndian<qint64>(sizeField, image.data() + FirmwareImage::kSizeOffset);
    qToLittleEndian<quint32>(checkValue, image.data() + FirmwareImage::kCheckValueOffset);
    return image;
}
