#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

// CRC-32 as zlib's crc32() computes it (IEEE 802.3, reflected, initial and final XOR 0xFFFFFFFF):
// the check value of firmware images. Pass the previous result as crc to continue over several
// pieces; start with 0.
std::uint32_t crc32Of(const unsigned char* data, std::size_t size, std::uint32_t crc = 0);
std::uint32_t crc32Of(const QByteArray& bytes);
