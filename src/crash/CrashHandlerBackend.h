#pragma once

#include <cstddef>

// The part of the crash handler that acts when the process dies: fatal signals, the dump file and
// the reporter start. Plain bytes and no Qt, because everything it needs is prepared here, ahead
// of time, and only read once a signal has arrived.
namespace crashbackend {

// The reporter path and the line that starts it have fixed buffers; longer values are refused.
constexpr std::size_t kMaxReporterPath = 1023;
constexpr std::size_t kMaxCommandLine = 2599;
// A dump is named by a UUID in its text form, 36 characters, followed by ".dmp".
constexpr std::size_t kDumpIdLength = 36;

// Installs the handler for the whole process, dumps going into dumpDirectory. False with the
// reason in *error when it is installed already, the directory is too long or a signal or the
// reserved memory cannot be set up.
bool install(const char* dumpDirectory, const char** error);

// The program started with the dump path after a crash; empty: none.
bool setReporterPath(const char* path, const char** error);
const char* reporterPath();

}  // namespace crashbackend
