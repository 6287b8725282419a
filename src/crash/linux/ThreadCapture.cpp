/*
 * Reads the registers of another thread of the crashed process. captureThread attaches with
 * ptrace, waits for the stop, and converts the general and floating-point registers into a
 * minidump context. The thread stays stopped until releaseThread detaches it. Only a failed
 * general-register read detaches inside captureThread.
 */
#include "ThreadCapture.h"

#include <errno.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <cstring>

namespace crashlinux {
namespace {

void contextFromRegisters(const user_regs_struct& regs, const user_fpregs_struct& fp,
                          minidump::ContextAmd64& context) {
    context = minidump::ContextAmd64{};
    context.contextFlags = minidump::kContextFull | minidump::kContextSegments;
    context.rax = regs.rax;
    context.rbx = regs.rbx;
    context.rcx = regs.rcx;
    context.rdx = regs.rdx;
    context.rsi = regs.rsi;
    context.rdi = regs.rdi;
    context.rbp = regs.rbp;
    context.rsp = regs.rsp;
    context.r8 = regs.r8;
    context.r9 = regs.r9;
    context.r10 = regs.r10;
    context.r11 = regs.r11;
    context.r12 = regs.r12;
    context.r13 = regs.r13;
    context.r14 = regs.r14;
    context.r15 = regs.r15;
    context.rip = regs.rip;
    context.eflags = static_cast<uint32_t>(regs.eflags);
    // Unlike the signal-handler context, ptrace supplies all six segment registers.
    context.cs = static_cast<uint16_t>(regs.cs);
    context.ds = static_cast<uint16_t>(regs.ds);
    context.es = static_cast<uint16_t>(regs.es);
    context.fs = static_cast<uint16_t>(regs.fs);
    context.gs = static_cast<uint16_t>(regs.gs);
    context.ss = static_cast<uint16_t>(regs.ss);
    // The assertion guarantees the floating-point block exactly fills fltSave, so it is copied in
    // one piece.
    static_assert(sizeof(user_fpregs_struct) == sizeof(context.fltSave));
    std::memcpy(context.fltSave, &fp, sizeof context.fltSave);
    context.mxCsr = fp.mxcsr;
}

}  // namespace

bool captureThread(pid_t tid, minidump::ContextAmd64& context) {
    if (::ptrace(PTRACE_ATTACH, tid, nullptr, nullptr) != 0) {
        return false;
    }
    int status = 0;
    // PTRACE_ATTACH stops the thread, and this wait collects that stop, retrying on EINTR. __WALL
    // is needed so that threads other than the leader are matched.
    while (::waitpid(tid, &status, __WALL) < 0) {
        if (errno != EINTR) {
            break;
        }
    }
    user_regs_struct regs{};
    user_fpregs_struct fp{};
    if (::ptrace(PTRACE_GETREGS, tid, nullptr, &regs) != 0) {
        ::ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
        return false;
    }
    ::ptrace(PTRACE_GETFPREGS, tid, nullptr, &fp);
    contextFromRegisters(regs, fp, context);
    return true;
}

void releaseThread(pid_t tid) {
    ::ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
}

}  // namespace crashlinux
