#pragma once

#include <QtGlobal>

// Layout of an update package file: 128 free bytes (the signature slot), the SHA-1 of everything
// from the LZMA properties on, the 5-byte LZMA properties, the signed 32-bit little-endian
// decompressed size, then the raw LZMA stream of the payload.
namespace UpdatePackageFormat {

constexpr int kHashOffset = 128;
constexpr int kHashSize = 20;
constexpr int kPropertiesOffset = 148;
constexpr int kPropertiesSize = 5;
constexpr int kSizeOffset = 153;
constexpr int kStreamOffset = 157;
constexpr int kMinimumSize = 158;

// The payload is held in memory whole, so a declared size above this is refused before anything
// is allocated.
constexpr qint64 kMaxPayloadSize = qint64(512) * 1024 * 1024;

// Qt 5.1 stream format (version 14).
constexpr int kStreamVersion = 14;

}  // namespace UpdatePackageFormat
