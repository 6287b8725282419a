#pragma once

#include "RawIo.h"
#include "crash/MinidumpFormat.h"

#include <cstddef>
#include <cstdint>

namespace crashlinux {

// The streams one dump holds at most; their directory is reserved at the front of the file.
constexpr uint32_t kMaxStreams = 10;

// Appends records to the dump file; the header and the stream directory go to the front last.
class DumpFile {
public:
    explicit DumpFile(int fd) : m_fd(fd) {}

    bool ok() const { return m_ok; }
    uint32_t position() const { return m_position; }

    uint32_t append(const void* data, std::size_t size) {
        align();
        const uint32_t rva = m_position;
        more(data, size);
        return rva;
    }

    // Starts a record whose size is only known after it has been written with more().
    uint32_t begin() {
        align();
        return m_position;
    }
    void more(const void* data, std::size_t size) {
        if (m_ok && size > 0 && !pwriteAll(m_fd, data, size, m_position)) {
            m_ok = false;
        }
        m_position += static_cast<uint32_t>(size);
    }

    void writeAt(uint32_t rva, const void* data, std::size_t size) {
        if (m_ok && !pwriteAll(m_fd, data, size, rva)) {
            m_ok = false;
        }
    }

    void addStream(uint32_t type, uint32_t rva, uint32_t size) {
        if (m_streamCount < kMaxStreams) {
            m_directory[m_streamCount++] = minidump::Directory{type, minidump::Location{size, rva}};
        }
    }

    bool finish(uint32_t timeStamp) {
        minidump::Header header{};
        header.signature = minidump::kSignature;
        header.version = minidump::kVersion;
        header.streamCount = m_streamCount;
        header.streamDirectoryRva = sizeof(minidump::Header);
        header.timeDateStamp = timeStamp;
        writeAt(0, &header, sizeof header);
        writeAt(sizeof(minidump::Header), m_directory, sizeof(minidump::Directory) * m_streamCount);
        return m_ok;
    }

private:
    void align() {
        static const char zeros[8] = {};
        const uint32_t padding = (8 - (m_position % 8)) % 8;
        if (padding > 0) {
            more(zeros, padding);
        }
    }

    int m_fd;
    uint32_t m_position = sizeof(minidump::Header) + sizeof(minidump::Directory) * kMaxStreams;
    bool m_ok = true;
    minidump::Directory m_directory[kMaxStreams]{};
    uint32_t m_streamCount = 0;
};

}  // namespace crashlinux
