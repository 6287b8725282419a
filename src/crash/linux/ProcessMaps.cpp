/*
 * Reads the crashed process's /proc/<pid>/maps into CrashState's fixed mapping table and path
 * pool, then answers the dump writer's lookups from it: the mapping holding an address, the
 * mapping serving as a stack, the file mappings grouped into modules, and a module's build id read
 * from process memory. readMappings resets and fills the table, so it must run before mappingAt,
 * stackMapping and collectModules. Lines pass through state.line and ELF notes through
 * state.scratch, so nothing is allocated.
 */
#include "ProcessMaps.h"

#include "RawIo.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstring>

namespace crashlinux {
namespace {

// A readable mapping starting at most 1 MiB above an unmapped or unreadable sp is taken as its
// stack.
constexpr uint64_t kStackGuardReach = 1 << 20;

// Lowercase hex only, as the maps file writes it; cursor is left on the first other character.
uint64_t parseHex(const char*& cursor) {
    uint64_t value = 0;
    for (;; ++cursor) {
        const char c = *cursor;
        if (c >= '0' && c <= '9') {
            value = value * 16 + static_cast<uint64_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            value = value * 16 + static_cast<uint64_t>(c - 'a' + 10);
        } else {
            return value;
        }
    }
}

void skipField(const char*& cursor) {
    while (*cursor != ' ' && *cursor != '\0') {
        ++cursor;
    }
    while (*cursor == ' ') {
        ++cursor;
    }
}

uint32_t storePath(CrashState& state, const char* path) {
    // Only the previous mapping's path is compared, so consecutive mappings of one file share one
    // copy.
    const uint32_t previous =
        state.mappingCount > 0 ? state.mappings[state.mappingCount - 1].pathOffset : 0;
    if (previous != 0 && sameText(state.pathPool + previous, path)) {
        return previous;
    }
    const std::size_t length = textLength(path);
    // With offset 0 reserved, the first path "/usr/lib/libc.so.6" (18 chars) lands at 1 and leaves
    // pathPoolUsed at 20.
    if (state.pathPoolUsed == 0) {
        state.pathPool[0] = '\0';
        state.pathPoolUsed = 1;  // offset 0 means "no path"
    }
    // A full pool leaves the mapping with no path.
    if (state.pathPoolUsed + length + 1 > kPathPoolSize) {
        return 0;
    }
    const uint32_t offset = static_cast<uint32_t>(state.pathPoolUsed);
    std::memcpy(state.pathPool + offset, path, length + 1);
    state.pathPoolUsed += length + 1;
    return offset;
}

// "start-end perms offset dev inode path"
void addMapping(CrashState& state, const char* line) {
    if (state.mappingCount >= kMaxMappings) {
        return;
    }
    const char* cursor = line;
    Mapping mapping;
    mapping.start = parseHex(cursor);
    if (*cursor != '-') {
        return;
    }
    ++cursor;
    mapping.end = parseHex(cursor);
    while (*cursor == ' ') {
        ++cursor;
    }
    // Permissions read like "r-xp"; the cursor[1] test keeps cursor[2] inside a short field.
    mapping.readable = cursor[0] == 'r';
    mapping.executable = mapping.readable && cursor[1] != '\0' && cursor[2] == 'x';
    skipField(cursor);
    mapping.offset = parseHex(cursor);
    while (*cursor == ' ') {
        ++cursor;
    }
    skipField(cursor);  // device
    skipField(cursor);  // inode
    // The rest of the line is the path, spaces included; pseudo-paths such as "[stack]" are kept
    // too.
    if (*cursor != '\0') {
        mapping.pathOffset = storePath(state, cursor);
    }
    state.mappings[state.mappingCount++] = mapping;
}

// Calls visit for every line of the file (without its line end); long lines are cut.
template <typename Visit>
bool forEachLine(CrashState& state, const char* path, Visit visit) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Returns false only when the file cannot be opened; a line longer than kLineSize - 1 is cut
    // up to its newline, and a last line without one is still visited.
    std::size_t used = 0;
    char chunk[1024];
    for (;;) {
        const ssize_t got = readSome(fd, chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        for (ssize_t i = 0; i < got; ++i) {
            if (chunk[i] == '\n') {
                state.line[used] = '\0';
                visit(state.line);
                used = 0;
            } else if (used + 1 < kLineSize) {
                state.line[used++] = chunk[i];
            }
        }
    }
    if (used > 0) {
        state.line[used] = '\0';
        visit(state.line);
    }
    ::close(fd);
    return true;
}

}  // namespace

// pid 1234 with leaf "maps" gives "/proc/1234/maps".
void procPath(char* out, std::size_t capacity, int pid, const char* leaf) {
    char number[24];
    formatDecimal(number, sizeof number, pid);
    out[0] = '\0';
    appendText(out, capacity, "/proc/");
    appendText(out, capacity, number);
    appendText(out, capacity, "/");
    appendText(out, capacity, leaf);
}

bool readMappings(CrashState& state, int pid) {
    state.mappingCount = 0;
    state.pathPoolUsed = 0;
    char path[64];
    procPath(path, sizeof path, pid, "maps");
    return forEachLine(state, path, [&state](const char* line) { addMapping(state, line); });
}

const Mapping* mappingAt(const CrashState& state, uint64_t address) {
    for (int i = 0; i < state.mappingCount; ++i) {
        if (address >= state.mappings[i].start && address < state.mappings[i].end) {
            return &state.mappings[i];
        }
    }
    return nullptr;
}

// The mapping that holds the stack at sp. After a stack overflow sp lies in the guard below the
// stack: then the readable mapping just above it is the stack.
const Mapping* stackMapping(const CrashState& state, uint64_t sp) {
    const Mapping* holding = mappingAt(state, sp);
    if (holding != nullptr && holding->readable) {
        return holding;
    }
    // Maps are listed by ascending address, so the first hit is the nearest readable mapping above
    // sp.
    for (int i = 0; i < state.mappingCount; ++i) {
        const Mapping& mapping = state.mappings[i];
        if (mapping.readable && mapping.start > sp && mapping.start - sp <= kStackGuardReach) {
            return &mapping;
        }
    }
    return nullptr;
}

// The GNU build id from the module's program headers in memory; its length, 0 when there is none.
std::size_t readBuildId(CrashState& state, uint64_t base, unsigned char* out,
                        std::size_t capacity) {
    const pid_t pid = state.crash.pid;
    Elf64_Ehdr header;
    // Only a 64-bit ELF image with standard-size program headers is read further, and at most 64
    // of those headers.
    if (!readProcessMemory(pid, base, &header, sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr)) {
        return 0;
    }
    Elf64_Phdr headers[64];
    const int count = header.e_phnum < 64 ? header.e_phnum : 64;
    if (!readProcessMemory(pid, base + header.e_phoff, headers, sizeof(Elf64_Phdr) * count)) {
        return 0;
    }
    uint64_t bias = base;
    for (int i = 0; i < count; ++i) {
        if (headers[i].p_type == PT_LOAD) {
            // Example: a shared object whose first PT_LOAD has vaddr 0 gets bias base; an
            // executable at its link address 0x400000 gets bias 0.
            bias = base - (headers[i].p_vaddr & ~uint64_t{0xfff});
            break;
        }
    }
    unsigned char* notes = state.scratch;
    for (int i = 0; i < count; ++i) {
        if (headers[i].p_type != PT_NOTE) {
            continue;
        }
        const std::size_t size =
            headers[i].p_memsz < kScratchSize ? headers[i].p_memsz : kScratchSize;
        if (!readProcessMemory(pid, bias + headers[i].p_vaddr, notes, size)) {
            continue;
        }
        std::size_t offset = 0;
        while (offset + sizeof(Elf64_Nhdr) <= size) {
            Elf64_Nhdr note;
            std::memcpy(&note, notes + offset, sizeof note);
            // After the 12-byte header, name and description are padded to 4 bytes: n_namesz 4 and
            // n_descsz 20 put the description at offset + 16 and the next note at offset + 36; a
            // note that overruns the bytes read or fails to advance ends the walk.
            const std::size_t name = offset + sizeof note;
            const std::size_t desc = name + ((note.n_namesz + 3) & ~3u);
            const std::size_t next = desc + ((note.n_descsz + 3) & ~3u);
            if (next > size || next <= offset) {
                break;
            }
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                std::memcmp(notes + name, "GNU", 4) == 0) {
                // The first GNU build id found is returned, cut to capacity.
                const std::size_t length = note.n_descsz < capacity ? note.n_descsz : capacity;
                std::memcpy(out, notes + desc, length);
                return length;
            }
            offset = next;
        }
    }
    return 0;
}

// A module is a file mapped from offset 0 with its later mappings of the same file; only files
// with executable code count.
void collectModules(CrashState& state) {
    state.moduleCount = 0;
    ModuleRecord* current = nullptr;
    for (int i = 0; i < state.mappingCount; ++i) {
        const Mapping& mapping = state.mappings[i];
        // Anonymous and bracketed mappings are skipped without ending the current module, so one
        // lying between a file's segments does not split it.
        if (mapping.pathOffset == 0 || state.pathPool[mapping.pathOffset] != '/') {
            continue;
        }
        const char* path = state.pathPool + mapping.pathOffset;
        // E.g. libc at offset 0 (r--p) then offset 0x28000 (r-xp) becomes one executable module
        // from the first start to the last end.
        if (current != nullptr && mapping.offset != 0 &&
            sameText(state.pathPool + current->pathOffset, path)) {
            current->end = mapping.end;
            current->executable = current->executable || mapping.executable;
            continue;
        }
        // A nonzero-offset mapping of another file, or a full table, stops grouping without
        // starting a module.
        if (mapping.offset != 0 || state.moduleCount >= kMaxModules) {
            current = nullptr;
            continue;
        }
        if (current != nullptr && !current->executable) {
            --state.moduleCount;  // the previous file held no code: reuse its slot
        }
        current = &state.modules[state.moduleCount++];
        *current = ModuleRecord{mapping.start, mapping.end, mapping.pathOffset, mapping.executable};
    }
    // The last module is dropped as well when none of its mappings was executable.
    if (current != nullptr && !current->executable) {
        --state.moduleCount;
    }
}

}  // namespace crashlinux
