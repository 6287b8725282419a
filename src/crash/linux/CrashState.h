#pragma once

// Everything the fatal-signal path reads or fills, reserved in one block when the handler is
// installed: once a signal has arrived nothing may be allocated.

#include "crash/CrashHandlerBackend.h"
#include "crash/MinidumpFormat.h"

#include <signal.h>
#include <cstddef>
#include <cstdint>

namespace crashlinux {

constexpr int kMaxThreads = 1024;
constexpr int kMaxMappings = 8192;
constexpr int kMaxModules = 1024;
constexpr std::size_t kPathPoolSize = 1 << 20;
constexpr std::size_t kScratchSize = 64 * 1024;
constexpr std::size_t kLineSize = 8192;
// Enough for the dump to be unwound by a debugger without copying whole 8 MiB thread stacks.
constexpr std::size_t kMaxStackBytes = 256 * 1024;
constexpr std::size_t kAlternateStackSize = 128 * 1024;
constexpr int kSignalSlots = 65;

struct Mapping {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t offset = 0;
    uint32_t pathOffset = 0;  // into the path pool; 0: no path
    bool readable = false;
    bool executable = false;
};

struct ThreadRecord {
    uint32_t tid = 0;
    uint32_t contextRva = 0;
    uint64_t stackStart = 0;
    uint32_t stackSize = 0;
    uint32_t stackRva = 0;
    bool attached = false;
};

struct ModuleRecord {
    uint64_t base = 0;
    uint64_t end = 0;
    uint32_t pathOffset = 0;
    bool executable = false;
};

struct CrashInfo {
    int signo = 0;
    int code = 0;
    uint64_t address = 0;
    int pid = 0;
    int tid = 0;
    minidump::ContextAmd64 context{};
};

struct CrashState {
    char dumpPath[crashbackend::kMaxCommandLine + 1];
    char* reporterArgv[3];
    CrashInfo crash;

    Mapping mappings[kMaxMappings];
    int mappingCount;
    char pathPool[kPathPoolSize];
    std::size_t pathPoolUsed;

    ThreadRecord threads[kMaxThreads];
    int threadCount;
    ModuleRecord modules[kMaxModules];
    int moduleCount;

    alignas(16) unsigned char scratch[kScratchSize];
    char line[kLineSize];
};

// Writes the dump of the crashed process described by state.crash to fd; runs in a helper process
// that is a copy of the crashed one. False when the file could not be written completely.
bool writeMinidump(CrashState& state, int fd);

// Starts argv[0] with argv, detached from the crashed process; on failure the reason goes to
// standard error. Runs in the helper process.
void launchReporter(char* const* argv);

}  // namespace crashlinux
