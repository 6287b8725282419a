// The fatal-signal handler. Signal handlers take no context pointer, so the prepared state is
// process-wide and lives in this file alone.

#include "CrashState.h"
#include "RawIo.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <cstring>

namespace crashlinux {
namespace {

// These are the signals treated as a crash. install points each at onFatalSignal and blocks all of
// them while the handler runs, and runHelper resets each to the default.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};

// This is the CrashState mapped by install. It stays null until install has succeeded, and a
// non-null value makes a second install fail.
CrashState* g_state = nullptr;
char g_dumpDirectory[crashbackend::kMaxCommandLine + 1];
char g_reporterPath[crashbackend::kMaxReporterPath + 1];
// Indexed by the signal number itself, each slot holds the disposition the fatal signal had before
// install, so that passOn can restore it.
struct sigaction g_previous[kSignalSlots];
int g_handling = 0;

// The reporter path and the dump path are joined by a space. A 10-byte reporter and a 5-byte
// directory give 10 + 1 + 5 + 1 + kDumpIdLength + 4.
std::size_t commandLineLength(std::size_t reporter, std::size_t directory) {
    // reporter, " ", directory, "/", id, ".dmp"
    return reporter + 1 + directory + 1 + crashbackend::kDumpIdLength + 4;
}

void captureContext(const ucontext_t* uc, minidump::ContextAmd64& context) {
    using namespace minidump;
    context = ContextAmd64{};
    context.contextFlags = kContextFull | kContextSegments;
    const greg_t* g = uc->uc_mcontext.gregs;
    context.rax = static_cast<uint64_t>(g[REG_RAX]);
    context.rbx = static_cast<uint64_t>(g[REG_RBX]);
    context.rcx = static_cast<uint64_t>(g[REG_RCX]);
    context.rdx = static_cast<uint64_t>(g[REG_RDX]);
    context.rsi = static_cast<uint64_t>(g[REG_RSI]);
    context.rdi = static_cast<uint64_t>(g[REG_RDI]);
    context.rbp = static_cast<uint64_t>(g[REG_RBP]);
    context.rsp = static_cast<uint64_t>(g[REG_RSP]);
    context.r8 = static_cast<uint64_t>(g[REG_R8]);
    context.r9 = static_cast<uint64_t>(g[REG_R9]);
    context.r10 = static_cast<uint64_t>(g[REG_R10]);
    context.r11 = static_cast<uint64_t>(g[REG_R11]);
    context.r12 = static_cast<uint64_t>(g[REG_R12]);
    context.r13 = static_cast<uint64_t>(g[REG_R13]);
    context.r14 = static_cast<uint64_t>(g[REG_R14]);
    context.r15 = static_cast<uint64_t>(g[REG_R15]);
    context.rip = static_cast<uint64_t>(g[REG_RIP]);
    context.eflags = static_cast<uint32_t>(g[REG_EFL]);
    // REG_CSGSFS packs cs, gs and fs as 16-bit fields from the lowest up, so 0x0000002b00000033
    // yields cs 0x33, gs 0 and fs 0x2b. ds, es and ss are not in the signal context and stay 0.
    const uint64_t segments = static_cast<uint64_t>(g[REG_CSGSFS]);
    context.cs = static_cast<uint16_t>(segments & 0xffff);
    context.gs = static_cast<uint16_t>((segments >> 16) & 0xffff);
    context.fs = static_cast<uint16_t>((segments >> 32) & 0xffff);
    // The floating-point area is copied only when the kernel supplied one; otherwise fltSave and
    // mxCsr stay zero from the reset above.
    if (uc->uc_mcontext.fpregs != nullptr) {
        std::memcpy(context.fltSave, uc->uc_mcontext.fpregs, sizeof context.fltSave);
        context.mxCsr = uc->uc_mcontext.fpregs->mxcsr;
    }
}

// Writes 36 characters and a terminator: 32 lowercase hex digits with dashes before bytes 4, 6, 8
// and 10, giving the 8-4-4-4-12 grouping. out needs 37 bytes.
void formatUuid(const unsigned char* bytes, char* out) {
    static const char hex[] = "0123456789abcdef";
    int used = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out[used++] = '-';
        }
        out[used++] = hex[bytes[i] >> 4];
        out[used++] = hex[bytes[i] & 0xf];
    }
    out[used] = '\0';
}

// "<dump directory>/<random UUID>.dmp"
void makeDumpPath(CrashState& state) {
    unsigned char bytes[16] = {};
    const int random = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    // If /dev/urandom cannot be opened or gives a short read, the 16 bytes come from the clock
    // mixed with the crashing pid and tid.
    if (random < 0 || readSome(random, bytes, sizeof bytes) != sizeof bytes) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const uint64_t mix[2] = {
            static_cast<uint64_t>(now.tv_nsec) ^ static_cast<uint64_t>(now.tv_sec << 20),
            static_cast<uint64_t>(state.crash.pid) << 32 | static_cast<uint32_t>(state.crash.tid)};
        std::memcpy(bytes, mix, sizeof bytes);
    }
    if (random >= 0) {
        ::close(random);
    }
    // Sets the version nibble to 4 and the variant bits to 10, the RFC 4122 layout for random
    // UUIDs; a byte 6 of 0xa7 becomes 0x47.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    char id[crashbackend::kDumpIdLength + 1];
    formatUuid(bytes, id);
    state.dumpPath[0] = '\0';
    appendText(state.dumpPath, sizeof state.dumpPath, g_dumpDirectory);
    appendText(state.dumpPath, sizeof state.dumpPath, "/");
    appendText(state.dumpPath, sizeof state.dumpPath, id);
    appendText(state.dumpPath, sizeof state.dumpPath, ".dmp");
}

// The helper: a copy of the crashed process that writes the dump while the original waits.
[[noreturn]] void runHelper(CrashState& state, int permissionPipe) {
    // A fault in the helper must end the helper, not wait for a dump that it would write itself.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    for (const int signo : kFatalSignals) {
        ::sigaction(signo, &fallback, nullptr);
    }
    // This blocks until the crashed process writes its byte after granting ptrace permission, or
    // closes its end. The result is ignored because the helper goes on either way.
    char ready = 0;
    readSome(permissionPipe, &ready, 1);
    ::close(permissionPipe);
    makeDumpPath(state);
    // O_EXCL refuses an existing file, so a name collision fails here instead of overwriting an
    // earlier dump. Only the owner can read the file.
    const int fd = ::open(state.dumpPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        writeError("BreakpadQt: cannot create the crash dump\n");
        ::_exit(1);
    }
    const bool written = writeMinidump(state, fd);
    ::close(fd);
    if (!written) {
        writeError("BreakpadQt: the crash dump is incomplete\n");
    }
    // With no reporter path set, the helper only writes the dump. Otherwise the reporter's argv is
    // the reporter path and the dump path, ended by null as execve requires.
    if (g_reporterPath[0] != '\0') {
        state.reporterArgv[0] = g_reporterPath;
        state.reporterArgv[1] = state.dumpPath;
        state.reporterArgv[2] = nullptr;
        launchReporter(state.reporterArgv);
    }
    ::_exit(written ? 0 : 1);
}

void writeDumpAndStartReporter(CrashState& state) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return;
    }
    // Like launchReporter, this uses a raw clone with only SIGCHLD. The helper continues in its
    // own copy of the address space, including state.
    const long helper = ::syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr);
    if (helper == 0) {
        ::close(pipeFds[1]);
        runHelper(state, pipeFds[0]);
    }
    ::close(pipeFds[0]);
    // Permission is granted before the ready byte is written, so the helper does not proceed until
    // it may trace this process.
    if (helper > 0) {
        // Under Yama's restricted ptrace the helper may only trace us when we allow it.
        ::prctl(PR_SET_PTRACER, helper, 0, 0, 0);
    }
    const char ready = 1;
    writeAll(pipeFds[1], &ready, 1);
    ::close(pipeFds[1]);
    // The crashed thread stays here until the helper exits, so the signal is passed on only after
    // the dump is finished. EINTR restarts the wait.
    if (helper > 0) {
        int status = 0;
        while (::waitpid(static_cast<pid_t>(helper), &status, __WALL) < 0 && errno == EINTR) {
        }
    }
}

// Hands the signal to whatever was there before us, ending the process as it would have ended
// without this handler: same signal, same exit status, same core dump.
void passOn(int signo, const siginfo_t* info) {
    struct sigaction previous = g_previous[signo];
    // An ignored fatal signal would let the process run on past the crash, so the default action
    // is used instead.
    if (previous.sa_handler == SIG_IGN) {
        previous.sa_handler = SIG_DFL;
    }
    ::sigaction(signo, &previous, nullptr);
    // A fault raised by an instruction comes back by itself when we return; a sent signal, an
    // abort or a breakpoint (which resumes after the trap) must be raised again.
    const bool recurs = info->si_code > 0 && signo != SIGABRT && signo != SIGTRAP;
    // With a positive si_code the kernel raised the signal from the instruction, which runs again
    // on return and meets the restored handler. Otherwise the signal is re-sent to this thread
    // with tgkill. The handler's mask keeps it pending, and it arrives once the handler returns.
    if (!recurs) {
        ::syscall(SYS_tgkill, ::getpid(), ::syscall(SYS_gettid), signo);
    }
}

void onFatalSignal(int signo, siginfo_t* info, void* ucontext) {
    // Only the first thread to arrive writes the dump. Any later thread sleeps in pause until the
    // process ends.
    if (__atomic_exchange_n(&g_handling, 1, __ATOMIC_SEQ_CST) != 0) {
        // Another thread is writing the dump and will end the process.
        for (;;) {
            ::pause();
        }
    }
    CrashState& state = *g_state;
    state.crash.signo = signo;
    state.crash.code = info->si_code;
    state.crash.address = reinterpret_cast<uint64_t>(info->si_addr);
    state.crash.pid = static_cast<int>(::getpid());
    state.crash.tid = static_cast<int>(::syscall(SYS_gettid));
    captureContext(static_cast<const ucontext_t*>(ucontext), state.crash.context);
    writeDumpAndStartReporter(state);
    passOn(signo, info);
}

}  // namespace
}  // namespace crashlinux

namespace crashbackend {

using namespace crashlinux;

bool install(const char* dumpDirectory, const char** error) {
    if (g_state != nullptr) {
        *error = "the crash handler is installed already";
        return false;
    }
    const std::size_t length = textLength(dumpDirectory);
    // The directory is checked against the command-line limit using whatever reporter path is
    // already set. setReporterPath applies the same check from the other side.
    if (length == 0 || commandLineLength(textLength(g_reporterPath), length) > kMaxCommandLine) {
        *error = "the dump directory is empty or too long";
        return false;
    }
    // The crash state and the alternate stack are mapped here, before any crash, so the handler
    // itself maps nothing.
    void* block = ::mmap(nullptr, sizeof(CrashState), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    void* alternateStack = ::mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE,
                                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (block == MAP_FAILED || alternateStack == MAP_FAILED) {
        *error = "no memory for the crash handler";
        return false;
    }
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = kAlternateStackSize;
    if (::sigaltstack(&stack, nullptr) != 0) {
        *error = "cannot set the alternate signal stack";
        return false;
    }
    std::memcpy(g_dumpDirectory, dumpDirectory, length + 1);
    // g_state is published only after every earlier step succeeded, and before any handler is
    // registered.
    g_state = static_cast<CrashState*>(block);

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    // SA_ONSTACK runs the handler on the alternate stack of a thread that has one. The sigaltstack
    // call above set one for the calling thread only.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signo : kFatalSignals) {
        sigaddset(&action.sa_mask, signo);
    }
    for (const int signo : kFatalSignals) {
        // Each previous disposition is saved into g_previous at its signal number for passOn. A
        // failure leaves the earlier signals already pointing at onFatalSignal.
        if (::sigaction(signo, &action, &g_previous[signo]) != 0) {
            *error = "cannot install the signal handler";
            return false;
        }
    }
    return true;
}

bool setReporterPath(const char* path, const char** error) {
    const std::size_t length = textLength(path);
    // The limit excludes the terminator, for which g_reporterPath has one more byte; the copy
    // below takes length + 1 bytes.
    if (length > kMaxReporterPath) {
        *error = "the reporter path is longer than 1023 bytes";
        return false;
    }
    if (commandLineLength(length, textLength(g_dumpDirectory)) > kMaxCommandLine) {
        *error = "the reporter's command line would be longer than 2599 characters";
        return false;
    }
    // Written before a crash only; the handler reads it after the process has stopped.
    std::memcpy(g_reporterPath, path, length + 1);
    return true;
}

const char* reporterPath() {
    return g_reporterPath;
}

}  // namespace crashbackend
