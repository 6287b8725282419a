#pragma once

// Small helpers that are safe inside a signal handler: system calls and byte loops only.

#include <sys/types.h>
#include <cstddef>
#include <cstdint>

namespace crashlinux {

std::size_t textLength(const char* text);
// Copies text to the end of destination (capacity bytes with the terminator); false when it does
// not fit, leaving destination terminated.
bool appendText(char* destination, std::size_t capacity, const char* text);
void formatDecimal(char* out, std::size_t capacity, int64_t value);
bool sameText(const char* a, const char* b);

// Writes every byte, retrying after interruptions and short writes.
bool writeAll(int fd, const void* data, std::size_t size);
bool pwriteAll(int fd, const void* data, std::size_t size, off_t offset);
// Reads what is there, retrying after interruptions; -1 on error.
ssize_t readSome(int fd, void* data, std::size_t size);
void writeError(const char* text);

// Reads memory of process pid without faulting; false when any byte cannot be read.
bool readProcessMemory(pid_t pid, uint64_t address, void* out, std::size_t size);

}  // namespace crashlinux
