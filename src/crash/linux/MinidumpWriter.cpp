// The dump of a crashed process, written by a helper process that is a copy of it: the other
// threads' registers and the stacks of all, the modules from the memory map, and the /proc text
// files. Only system calls and fixed buffers are used.

#include "CrashState.h"
#include "DumpFile.h"
#include "ProcessMaps.h"
#include "RawIo.h"
#include "ThreadCapture.h"

#include <cpuid.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>
#include <cstring>

namespace crashlinux {
namespace {

using namespace minidump;

// Bytes below rsp that the amd64 System V ABI lets a function use without moving rsp; the stack
// copy starts this far below sp so they are kept.
constexpr uint64_t kRedZone = 128;
// Bytes copied on each side of the crashing instruction, clamped to its mapping.
constexpr uint64_t kInstructionWindow = 256;

// Copies process memory into the dump in chunks; the record stops where memory stops being
// readable. Returns the bytes written.
uint32_t copyMemory(CrashState& state, DumpFile& dump, uint64_t start, uint64_t size,
                    uint32_t* rva) {
    *rva = dump.begin();
    // Chunks of at most 64 KiB pass through scratch, so 150000 bytes take 65536, 65536 and 18928;
    // the first failed read ends the record with only the readable prefix, of size 0 if nothing
    // was readable.
    uint64_t copied = 0;
    while (copied < size) {
        const std::size_t chunk =
            size - copied < kScratchSize ? static_cast<std::size_t>(size - copied) : kScratchSize;
        if (!readProcessMemory(state.crash.pid, start + copied, state.scratch, chunk)) {
            break;
        }
        dump.more(state.scratch, chunk);
        copied += chunk;
    }
    return static_cast<uint32_t>(copied);
}

void addThread(CrashState& state, DumpFile& dump, pid_t tid) {
    if (state.threadCount >= kMaxThreads) {
        return;
    }
    // threadCount rises only after the context is written, so a thread that cannot be captured
    // leaves its slot to the next one.
    ThreadRecord& thread = state.threads[state.threadCount];
    thread = ThreadRecord{};
    thread.tid = static_cast<uint32_t>(tid);
    ContextAmd64* context = reinterpret_cast<ContextAmd64*>(state.scratch);
    // The crashed thread's registers come from state.crash and it is never marked attached, so
    // releaseThreads skips it.
    if (tid == state.crash.tid) {
        *context = state.crash.context;
    } else if (captureThread(tid, *context)) {
        thread.attached = true;
    } else {
        return;
    }
    // Taken now because context lives in scratch, which copyMemory overwrites below.
    const uint64_t sp = context->rsp;
    thread.contextRva = dump.append(context, sizeof(ContextAmd64));
    ++state.threadCount;

    const Mapping* stack = stackMapping(state, sp);
    if (stack == nullptr) {
        return;
    }
    // Example: sp 0x7ffd1000 in stack [0x7ffc0000, 0x7ffe0000) gives start 0x7ffd0f80 and, with
    // only 0xf080 bytes left, end at the mapping end; a longer rest is cut to kMaxStackBytes. If
    // sp is in the guard below, start is the mapping start.
    const uint64_t low = sp > kRedZone ? sp - kRedZone : 0;
    const uint64_t start = low >= stack->start ? low : stack->start;
    const uint64_t end = stack->end - start > kMaxStackBytes ? start + kMaxStackBytes : stack->end;
    thread.stackStart = start;
    thread.stackSize = copyMemory(state, dump, start, end - start, &thread.stackRva);
}

void collectThreads(CrashState& state, DumpFile& dump) {
    // The crashed thread first: it is the one a reader looks at.
    addThread(state, dump, state.crash.tid);
    char path[64];
    procPath(path, sizeof path, state.crash.pid, "task");
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // Entries reuse the line buffer; getdents64 returns 0 at the end and below 0 on error, both
    // ending the loop.
    char* entries = state.line;
    for (;;) {
        const long got = ::syscall(SYS_getdents64, fd, entries, kLineSize);
        if (got <= 0) {
            break;
        }
        for (long offset = 0; offset < got;) {
            const dirent64* entry = reinterpret_cast<const dirent64*>(entries + offset);
            offset += entry->d_reclen;
            int64_t tid = 0;
            const char* name = entry->d_name;
            for (; *name >= '0' && *name <= '9'; ++name) {
                tid = tid * 10 + (*name - '0');
            }
            // Only all-digit names are thread ids, so "." and ".." stop on a non-NUL character;
            // the crashed thread was already added.
            if (*name == '\0' && tid > 0 && tid != state.crash.tid) {
                addThread(state, dump, static_cast<pid_t>(tid));
            }
        }
    }
    ::close(fd);
}

void releaseThreads(CrashState& state) {
    for (int i = 0; i < state.threadCount; ++i) {
        if (state.threads[i].attached) {
            releaseThread(static_cast<pid_t>(state.threads[i].tid));
        }
    }
}

void writeThreadList(CrashState& state, DumpFile& dump) {
    const uint32_t count = static_cast<uint32_t>(state.threadCount);
    // A 32-bit count, then one Thread per record, pointing at the context and stack copies
    // addThread wrote; a thread without a stack copy gets a zero-size location.
    const uint32_t rva = dump.begin();
    dump.more(&count, sizeof count);
    for (int i = 0; i < state.threadCount; ++i) {
        const ThreadRecord& record = state.threads[i];
        Thread thread{};
        thread.threadId = record.tid;
        thread.stack.startOfMemoryRange = record.stackStart;
        thread.stack.memory = Location{record.stackSize, record.stackRva};
        thread.threadContext = Location{sizeof(ContextAmd64), record.contextRva};
        dump.more(&thread, sizeof thread);
    }
    dump.addStream(kThreadListStream, rva, dump.position() - rva);
}

void writeMemoryList(CrashState& state, DumpFile& dump) {
    // The code around the crashing instruction, for disassembly.
    const uint64_t ip = state.crash.context.rip;
    MemoryDescriptor code{};
    // The code window is copied before the list is begun because the count and descriptors must be
    // contiguous and DumpFile only appends.
    if (const Mapping* mapping = mappingAt(state, ip)) {
        // Example: rip at mapping start + 100 puts rip - 256 below the start, so start is the
        // mapping start; with 256 bytes above rip, end is rip + 256. The ip > kInstructionWindow
        // test rejects a wrapped result for addresses below 256.
        const uint64_t start = ip - kInstructionWindow >= mapping->start && ip > kInstructionWindow
                                   ? ip - kInstructionWindow
                                   : mapping->start;
        const uint64_t end =
            mapping->end - ip > kInstructionWindow ? ip + kInstructionWindow : mapping->end;
        code.startOfMemoryRange = start;
        code.memory.dataSize = copyMemory(state, dump, start, end - start, &code.memory.rva);
    }
    // The count leads the record, so it is computed first from the same tests the loops below use:
    // nonempty stacks, then the code window.
    uint32_t count = code.memory.dataSize > 0 ? 1 : 0;
    for (int i = 0; i < state.threadCount; ++i) {
        count += state.threads[i].stackSize > 0 ? 1 : 0;
    }
    const uint32_t rva = dump.begin();
    dump.more(&count, sizeof count);
    for (int i = 0; i < state.threadCount; ++i) {
        const ThreadRecord& record = state.threads[i];
        if (record.stackSize > 0) {
            const MemoryDescriptor stack{record.stackStart,
                                         Location{record.stackSize, record.stackRva}};
            dump.more(&stack, sizeof stack);
        }
    }
    if (code.memory.dataSize > 0) {
        dump.more(&code, sizeof code);
    }
    dump.addStream(kMemoryListStream, rva, dump.position() - rva);
}

void writeException(CrashState& state, DumpFile& dump) {
    ExceptionStream stream{};
    stream.threadId = static_cast<uint32_t>(state.crash.tid);
    // The signal number goes in as the exception code and the crash code as the flags.
    stream.exception.exceptionCode = static_cast<uint32_t>(state.crash.signo);
    stream.exception.exceptionFlags = static_cast<uint32_t>(state.crash.code);
    stream.exception.exceptionAddress = state.crash.address;
    // threads[0] is the crashed thread: threadCount starts at 0 and collectThreads adds it first,
    // which cannot fail.
    stream.threadContext = Location{sizeof(ContextAmd64), state.threads[0].contextRva};
    const uint32_t rva = dump.append(&stream, sizeof stream);
    dump.addStream(kExceptionStream, rva, sizeof stream);
}

// A length-prefixed UTF-16 string, as module names and the OS description are stored.
uint32_t writeString(CrashState& state, DumpFile& dump, const char* text) {
    // In scratch: a 32-bit byte count, the UTF-16 units, then a NUL unit the count leaves out;
    // scratch is overwritten.
    char16_t* out = reinterpret_cast<char16_t*>(state.scratch + sizeof(uint32_t));
    const std::size_t capacity = (kScratchSize - sizeof(uint32_t)) / sizeof(char16_t) - 2;
    std::size_t used = 0;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    // Each pass writes at most two units, so stopping when used + 2 reaches capacity leaves room
    // for a surrogate pair and the NUL; longer text is cut.
    while (*in != 0 && used + 2 < capacity) {
        uint32_t codePoint = *in++;
        // Example: 0xc3 0xa9 gives extra 1 and bits 0x03, then (0x03 << 6) | 0x29 = 0xe9; a
        // sequence missing continuation bytes keeps the bits gathered so far.
        int extra = codePoint >= 0xf0 ? 3 : codePoint >= 0xe0 ? 2 : codePoint >= 0xc0 ? 1 : 0;
        codePoint &= extra == 3 ? 0x07 : extra == 2 ? 0x0f : extra == 1 ? 0x1f : 0x7f;
        for (; extra > 0 && (*in & 0xc0) == 0x80; --extra) {
            codePoint = (codePoint << 6) | (*in++ & 0x3f);
        }
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            out[used++] = static_cast<char16_t>(0xd800 + (codePoint >> 10));
            out[used++] = static_cast<char16_t>(0xdc00 + (codePoint & 0x3ff));
        } else {
            out[used++] = static_cast<char16_t>(codePoint);
        }
    }
    out[used] = 0;
    const uint32_t bytes = static_cast<uint32_t>(used * sizeof(char16_t));
    std::memcpy(state.scratch, &bytes, sizeof bytes);
    return dump.append(state.scratch, sizeof(uint32_t) + bytes + sizeof(char16_t));
}

void writeModuleList(CrashState& state, DumpFile& dump) {
    collectModules(state);
    Module* modules = reinterpret_cast<Module*>(state.line);
    // The records are built in the line buffer in batches, after their names and build ids.
    constexpr int kBatch = static_cast<int>(kLineSize / sizeof(Module));
    // Names and CodeView records are appended first because the list must be contiguous; these
    // arrays hold their rvas meanwhile.
    uint32_t nameRvas[kMaxModules];
    Location cvRecords[kMaxModules];
    for (int i = 0; i < state.moduleCount; ++i) {
        nameRvas[i] = writeString(state, dump, state.pathPool + state.modules[i].pathOffset);
        // The CodeView record is the 4-byte signature plus up to 64 build-id bytes, or the
        // signature alone when no id is found.
        unsigned char record[4 + 64];
        const uint32_t signature = kCodeViewElfSignature;
        std::memcpy(record, &signature, 4);
        const std::size_t idLength = readBuildId(state, state.modules[i].base, record + 4, 64);
        cvRecords[i].dataSize = static_cast<uint32_t>(4 + idLength);
        cvRecords[i].rva = dump.append(record, 4 + idLength);
    }
    const uint32_t count = static_cast<uint32_t>(state.moduleCount);
    const uint32_t rva = dump.begin();
    dump.more(&count, sizeof count);
    // Each batch is as many records as fit in the line buffer, appended in turn so the list stays
    // contiguous.
    for (int first = 0; first < state.moduleCount; first += kBatch) {
        int inBatch = 0;
        for (int i = first; i < state.moduleCount && inBatch < kBatch; ++i, ++inBatch) {
            Module& module = modules[inBatch];
            module = Module{};
            module.baseOfImage = state.modules[i].base;
            // Spans from the file's first mapping to its last joined one, with anything mapped
            // between.
            module.sizeOfImage =
                static_cast<uint32_t>(state.modules[i].end - state.modules[i].base);
            module.moduleNameRva = nameRvas[i];
            module.cvRecord = cvRecords[i];
        }
        dump.more(modules, sizeof(Module) * inBatch);
    }
    dump.addStream(kModuleListStream, rva, dump.position() - rva);
}

// Copies a whole file into the dump as one stream; returns the count of lines that start with
// countPrefix (when given).
int writeFileStream(CrashState& state, DumpFile& dump, uint32_t type, const char* path,
                    const char* countPrefix = nullptr) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    // An unopenable file adds no stream; one that reads nothing adds a stream of size 0.
    if (fd < 0) {
        return 0;
    }
    int matches = 0;
    std::size_t matched = 0;
    bool lineStart = true;
    const uint32_t rva = dump.begin();
    for (;;) {
        const ssize_t got = readSome(fd, state.scratch, kScratchSize);
        if (got <= 0) {
            break;
        }
        dump.more(state.scratch, static_cast<std::size_t>(got));
        for (ssize_t i = 0; countPrefix != nullptr && i < got; ++i) {
            const char c = static_cast<char>(state.scratch[i]);
            // A match can only begin at a line start and continues while characters follow
            // countPrefix; matched and lineStart survive across reads, so a prefix split between
            // chunks still counts. With "processor", each "processor : N" line of /proc/cpuinfo
            // adds one.
            if (lineStart || matched > 0) {
                if (countPrefix[matched] == c) {
                    ++matched;
                    if (countPrefix[matched] == '\0') {
                        ++matches;
                        matched = 0;
                    }
                } else {
                    matched = 0;
                }
            }
            lineStart = c == '\n';
        }
    }
    ::close(fd);
    dump.addStream(type, rva, dump.position() - rva);
    return matches;
}

// Reads one decimal component and skips one following dot: three calls on "6.5.0-14-generic" give
// 6, 5 and 0, the last stopping at '-'; a missing component gives 0.
uint32_t leadingNumber(const char*& cursor) {
    uint32_t value = 0;
    for (; *cursor >= '0' && *cursor <= '9'; ++cursor) {
        value = value * 10 + static_cast<uint32_t>(*cursor - '0');
    }
    if (*cursor == '.') {
        ++cursor;
    }
    return value;
}

void writeSystemInfo(CrashState& state, DumpFile& dump, int processors) {
    SystemInfo info{};
    info.processorArchitecture = kArchitectureAmd64;
    info.platformId = kPlatformLinux;
    info.numberOfProcessors = static_cast<uint8_t>(processors > 255 ? 255 : processors);
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 0 returns the vendor text in ebx, edx, ecx, in that order.
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) != 0) {
        info.vendorId[0] = ebx;
        info.vendorId[1] = edx;
        info.vendorId[2] = ecx;
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
        info.versionInformation = eax;
        info.featureInformation = edx;
        // Example: eax 0x000906ea gives family 6, model 0xe and extended model 9, so level 6 and
        // revision 0x9e0a; only family 0xf adds the extended family.
        const uint32_t family = (eax >> 8) & 0xf;
        const uint32_t model = (eax >> 4) & 0xf;
        info.processorLevel =
            static_cast<uint16_t>(family == 0xf ? family + ((eax >> 20) & 0xff) : family);
        const uint32_t fullModel =
            family == 0x6 || family == 0xf ? model | (((eax >> 16) & 0xf) << 4) : model;
        info.processorRevision = static_cast<uint16_t>((fullModel << 8) | (eax & 0xf));
    }
    if (__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0) {
        info.amdExtendedCpuFeatures = ebx;
    }
    utsname names{};
    // Larger than all utsname fields together, so the four fields used, three spaces and the NUL
    // fit.
    char description[sizeof(utsname) + 8] = "";
    if (::uname(&names) == 0) {
        const char* release = names.release;
        info.majorVersion = leadingNumber(release);
        info.minorVersion = leadingNumber(release);
        info.buildNumber = leadingNumber(release);
        appendText(description, sizeof description, names.sysname);
        appendText(description, sizeof description, " ");
        appendText(description, sizeof description, names.release);
        appendText(description, sizeof description, " ");
        appendText(description, sizeof description, names.version);
        appendText(description, sizeof description, " ");
        appendText(description, sizeof description, names.machine);
    }
    info.csdVersionRva = writeString(state, dump, description);
    const uint32_t rva = dump.append(&info, sizeof info);
    dump.addStream(kSystemInfoStream, rva, sizeof info);
}

}  // namespace

bool writeMinidump(CrashState& state, int fd) {
    DumpFile dump(fd);
    const int pid = state.crash.pid;
    char path[64];
    state.threadCount = 0;
    // Needed first: stack lookups, the code window and the module list all come from this table.
    readMappings(state, pid);

    // Order matters: the thread and memory lists read what addThread recorded, the exception
    // stream reads threads[0], and attached threads are released only after the module list.
    collectThreads(state, dump);
    writeThreadList(state, dump);
    writeMemoryList(state, dump);
    writeException(state, dump);
    writeModuleList(state, dump);
    releaseThreads(state);

    // The processor count is gathered while /proc/cpuinfo is copied, so this stream precedes the
    // system info.
    const int processors =
        writeFileStream(state, dump, kLinuxCpuInfoStream, "/proc/cpuinfo", "processor");
    writeSystemInfo(state, dump, processors);
    procPath(path, sizeof path, pid, "status");
    writeFileStream(state, dump, kLinuxProcStatusStream, path);
    procPath(path, sizeof path, pid, "cmdline");
    writeFileStream(state, dump, kLinuxCmdLineStream, path);
    procPath(path, sizeof path, pid, "auxv");
    writeFileStream(state, dump, kLinuxAuxvStream, path);
    procPath(path, sizeof path, pid, "maps");
    writeFileStream(state, dump, kLinuxMapsStream, path);

    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // finish fills the header and directory reserved at the front and reports false if any write
    // failed; seconds are cut to 32 bits.
    return dump.finish(static_cast<uint32_t>(now.tv_sec));
}

}  // namespace crashlinux
