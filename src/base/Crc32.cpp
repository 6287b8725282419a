/*
 * Computes CRC-32 values with zlib, over raw memory or over a QByteArray.
 */
#include "base/Crc32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

std::uint32_t crc32Of(const unsigned char* data, std::size_t size, std::uint32_t crc) {
    uLong value = crc;
    // zlib takes the length as uInt: hand over longer data in pieces.
    while (size > 0) {
        // With a 32-bit uInt, 5 GiB goes over in two pieces, the second continuing from the first
        // piece's value; a size of 0 returns crc unchanged.
        const std::size_t piece = std::min<std::size_t>(size, std::numeric_limits<uInt>::max());
        value = ::crc32(value, data, static_cast<uInt>(piece));
        data += piece;
        size -= piece;
    }
    return static_cast<std::uint32_t>(value);
}

std::uint32_t crc32Of(const QByteArray& bytes) {
    return crc32Of(reinterpret_cast<const unsigned char*>(bytes.constData()),
                   static_cast<std::size_t>(bytes.size()));
}
