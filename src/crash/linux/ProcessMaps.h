#pragma once

// The crashed process's memory as /proc describes it: its mappings, the stack of a thread and the
// loaded modules with their build ids.

#include "CrashState.h"

#include <cstddef>
#include <cstdint>

namespace crashlinux {

// "/proc/<pid>/<leaf>"
void procPath(char* out, std::size_t capacity, int pid, const char* leaf);

// Fills state.mappings (and the path pool) from /proc/<pid>/maps; false when it cannot be read.
bool readMappings(CrashState& state, int pid);

const Mapping* mappingAt(const CrashState& state, uint64_t address);
const Mapping* stackMapping(const CrashState& state, uint64_t sp);

// Fills state.modules from state.mappings.
void collectModules(CrashState& state);

// The GNU build id of the module loaded at base, read from its program headers in memory; its
// length, 0 when there is none.
std::size_t readBuildId(CrashState& state, uint64_t base, unsigned char* out, std::size_t capacity);

}  // namespace crashlinux
