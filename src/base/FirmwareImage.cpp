/*
 * Loads a firmware image file and checks it before the flashing reads it. load reads at most one
 * byte more than an image holds, and fromBytes pads the bytes to full size and checks the header.
 * Only then is the image built, and its constructor reads the little-endian data size and check
 * value from behind the data area.
 */
#include "base/FirmwareImage.h"

#include <QFile>
#include <QtEndian>

namespace {

// Takes data() of an array of its own: constData() might stand for the shared empty array.
std::uint32_t readU32(const char* bytes, int offset) {
    return qFromLittleEndian<quint32>(bytes + offset);
}

}  // namespace

FirmwareImage::FirmwareImage(QByteArray buffer) : m_buffer(std::move(buffer)) {
    // fromBytes always hands over a whole image of its own.
    Q_ASSERT(m_buffer.size() == kImageSize);
    const char* bytes = m_buffer.data();
    // The 8-byte size at 66113 and the 4-byte check value at 66121 both end inside the 67170-byte
    // buffer.
    m_dataSize = qFromLittleEndian<qint64>(bytes + kSizeOffset);
    m_checkValue = readU32(bytes, kCheckValueOffset);
}

std::optional<FirmwareImage> FirmwareImage::load(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // One byte more than the image holds tells an oversized file apart.
    const QByteArray bytes = file.read(kImageSize + 1);
    // An empty file reads no bytes and raises no error here; it goes on to fromBytes, where its
    // all-zero header fails the magic check.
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
    QByteArray buffer(kImageSize, '\0');
    std::copy(bytes.cbegin(), bytes.cend(), buffer.begin());
    if (readU32(buffer.data(), kMagicOffset) != kMagic ||
        readU32(buffer.data(), kReservedOffset) != 0) {
        *error = QStringLiteral("the image header is not that of a firmware image");
        return std::nullopt;
    }
    FirmwareImage image(std::move(buffer));
    // The size can be checked only after construction, because the constructor is what reads it.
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
