/*
 * Signal-handler helpers built only from system calls and byte loops, with no allocation: bounded
 * text building, decimal formatting, comparison, write, pwrite and read loops that retry after
 * EINTR, and a read of another process's memory. readProcessMemory builds its fallback path with
 * formatDecimal and appendText, and writeError goes through writeAll.
 */
#include "RawIo.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace crashlinux {

std::size_t textLength(const char* text) {
    std::size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

bool appendText(char* destination, std::size_t capacity, const char* text) {
    // The text is appended after the existing terminator, so destination must already hold a
    // terminated string. One byte is kept for the terminator. With capacity 8, "abc" and "defgh",
    // the loop copies d to g, stops at h when used + 1 reaches 8, and leaves "abcdefg" with false.
    std::size_t used = textLength(destination);
    for (; *text != '\0'; ++text) {
        if (used + 1 >= capacity) {
            destination[used] = '\0';
            return false;
        }
        destination[used++] = *text;
    }
    destination[used] = '\0';
    return true;
}

void formatDecimal(char* out, std::size_t capacity, int64_t value) {
    char digits[24];
    int count = 0;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps the most negative int64 in range. Digits are collected
    // lowest first and emitted in reverse, so -305 gives 5, 0, 3 and then "-305". When capacity
    // runs out, the leading digits are the ones kept.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    std::size_t used = 0;
    if (negative && used + 1 < capacity) {
        out[used++] = '-';
    }
    while (count > 0 && used + 1 < capacity) {
        out[used++] = digits[--count];
    }
    out[used] = '\0';
}

bool sameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes counts as failure, so the loop cannot spin without progress.
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool pwriteAll(int fd, const void* data, std::size_t size, off_t offset) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, bytes, size, offset);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
    return true;
}

ssize_t readSome(int fd, void* data, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got;
    }
}

void writeError(const char* text) {
    writeAll(STDERR_FILENO, text, textLength(text));
}

bool readProcessMemory(pid_t pid, uint64_t address, void* out, std::size_t size) {
    iovec local{out, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    // Success needs every byte from one call. A partial read falls through to /proc/<pid>/mem,
    // where the address is used as the file offset.
    if (::process_vm_readv(pid, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size)) {
        return true;
    }
    // Kernels without cross-memory attach still offer the process's memory file.
    char path[64] = "/proc/";
    char number[24];
    formatDecimal(number, sizeof number, pid);
    appendText(path, sizeof path, number);
    appendText(path, sizeof path, "/mem");
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const ssize_t got = ::pread(fd, out, size, static_cast<off_t>(address));
    ::close(fd);
    return got == static_cast<ssize_t>(size);
}

}  // namespace crashlinux
