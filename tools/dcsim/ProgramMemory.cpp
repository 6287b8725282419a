/*
 * Simulates boot-loader flash. It starts filled with 0xFF and not erased, takes blocks only after
 * an erase, tracks the furthest end written, verifies against a size and CRC, and can rebuild
 * itself from a saved state.
 */
#include "ProgramMemory.h"

#include "base/Crc32.h"

#include <cstring>

ProgramMemory::ProgramMemory() : m_bytes(kCapacity, '\xff') {}

void ProgramMemory::erase() {
    m_bytes.fill('\xff');
    m_writtenSize = 0;
    m_erased = true;
    m_verified = false;
}

bool ProgramMemory::writeBlock(const unsigned char* block, int length, int offset) {
    // The bound is written as offset > kCapacity - length so that offset + length cannot overflow.
    // A zero-length block is accepted: it clears verification but does not move the written size.
    if (!m_erased || length < 0 || offset < 0 || offset > kCapacity - length) {
        return false;
    }
    if (length > 0) {
        std::memcpy(m_bytes.data() + offset, block, static_cast<std::size_t>(length));
        // The written size only grows. With 100 bytes written, a block of 20 bytes at offset 40
        // leaves the size at 100.
        if (offset + length > m_writtenSize) {
            m_writtenSize = offset + length;
        }
    }
    m_verified = false;
    return true;
}

bool ProgramMemory::check(std::uint32_t size, std::uint32_t checkValue) {
    // The size must equal the written size exactly, and the check always fails before an erase.
    m_verified =
        m_erased && size == static_cast<std::uint32_t>(m_writtenSize) && writtenCrc() == checkValue;
    return m_verified;
}

std::uint32_t ProgramMemory::writtenCrc() const {
    return crc32Of(reinterpret_cast<const unsigned char*>(m_bytes.constData()),
                   static_cast<std::size_t>(m_writtenSize));
}

bool ProgramMemory::restore(bool erased, bool verified, const QByteArray& written) {
    // A state that is not erased may not carry bytes, and verified only survives alongside erased.
    // Bytes past the written part are reset to 0xFF.
    if (written.size() > kCapacity || (!erased && !written.isEmpty())) {
        return false;
    }
    m_bytes.fill('\xff');
    std::memcpy(m_bytes.data(), written.constData(), static_cast<std::size_t>(written.size()));
    m_writtenSize = static_cast<int>(written.size());
    m_erased = erased;
    m_verified = erased && verified;
    return true;
}
