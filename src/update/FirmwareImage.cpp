/*
 * Loads a firmware image file into a zero-padded buffer of kImageSize bytes, checks its header,
 * and reads the data size and check value stored little-endian in it; data() then points into the
 * data area past kDataOffset.
 */
#include "update/FirmwareImage.h"

#include <QFile>
#include <QtEndian>

namespace {

std::uint32_t readU32(const QByteArray& buffer, int offset) {
    return qFromLittleEndian<quint32>(buffer.constData() + offset);
}

}  // namespace

FirmwareImage::FirmwareImage(QByteArray buffer) : m_buffer(std::move(buffer)) {
    m_dataSize = qFromLittleEndian<qint64>(m_buffer.constData() + kSizeOffset);
    m_checkValue = readU32(m_buffer, kCheckValueOffset);
}

std::optional<FirmwareImage> FirmwareImage::load(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // One byte more than the image holds tells an oversized file apart.
    const QByteArray bytes = file.read(kImageSize + 1);
    // Only a failed read is an error; an empty or short file goes on to fromBytes.
    if (bytes.isNull() && file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return fromBytes(bytes, error);
}

std::optional<FirmwareImage> FirmwareImage::fromBytes(const QByteArray& bytes, QString* error) {
    if (bytes.size() > kImageSize) {
        *error = QStringLiteral("the image is longer than %1 bytes").arg(kImageSize);
        return std::nullopt;
    }
    // Shorter input is padded with zero bytes up to kImageSize, so the header is read from a
    // buffer of full length.
    QByteArray buffer(kImageSize, '\0');
    std::copy(bytes.cbegin(), bytes.cend(), buffer.begin());
    if (readU32(buffer, kMagicOffset) != kMagic || readU32(buffer, kReservedOffset) != 0) {
        *error = QStringLiteral("the image header is not that of a firmware image");
        return std::nullopt;
    }
    FirmwareImage image(std::move(buffer));
    // The size is checked after construction, as the constructor reads it from the header as a
    // signed 64-bit value.
    if (image.m_dataSize < 0 || image.m_dataSize > kDataAreaSize) {
        *error = QStringLiteral("the firmware size %1 is outside 0..%2")
                     .arg(image.m_dataSize)
                     .arg(kDataAreaSize);
        return std::nullopt;
    }
    return image;
}

const unsigned char* FirmwareImage::data(int offset) const {
    return reinterpret_cast<const unsigned char*>(m_buffer.constData()) + kDataOffset + offset;
}
