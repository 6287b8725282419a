/*
 * Builds a firmware file of FirmwareImage::kImageSize bytes in memory, writing the magic, data,
 * size field and check value at FirmwareImage's offsets in little-endian order. The size field and
 * check value are taken as given, not derived from the data.
 */
#pragma once

#include <QByteArray>
#include <QtEndian>
#include <algorithm>
#include <cstdint>

#include "base/FirmwareImage.h"

// An update.bin holding the firmware data; sizeField and checkValue as they go into the file.
inline QByteArray firmwareImageBytes(const QByteArray& firmware, qint64 sizeField,
                                     std::uint32_t checkValue,
                                     std::uint32_t magic = FirmwareImage::kMagic) {
    // Bytes outside the written fields stay zero.
    QByteArray image(FirmwareImage::kImageSize, '\0');
    qToLittleEndian<quint32>(magic, image.data() + FirmwareImage::kMagicOffset);
    std::copy(firmware.cbegin(), firmware.cend(), image.begin() + FirmwareImage::kDataOffset);
    qToLittleEndian<qint64>(sizeField, image.data() + FirmwareImage::kSizeOffset);
    qToLittleEndian<quint32>(checkValue, image.data() + FirmwareImage::kCheckValueOffset);
    return image;
}
