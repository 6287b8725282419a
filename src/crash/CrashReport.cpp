/*
 * Turns a parsed minidump into a plain-text report. The report opens with the client version, dump
 * path, command line and processor count. It goes on with the crash signal and addresses, then
 * each thread's instruction and stack pointers and stack size, then each module's address range,
 * build id and path. Code addresses are resolved to module offsets through Minidump::moduleAt.
 * Blank lines separate the sections, and the text ends with a newline.
 */
#include "CrashReport.h"

#include <QStringList>

QString signalName(quint32 signal) {
    // The cases are the Linux numbers of the fatal signals the handler catches.
    switch (signal) {
        case 4:
            return QStringLiteral("SIGILL");
        case 5:
            return QStringLiteral("SIGTRAP");
        case 6:
            return QStringLiteral("SIGABRT");
        case 7:
            return QStringLiteral("SIGBUS");
        case 8:
            return QStringLiteral("SIGFPE");
        case 11:
            return QStringLiteral("SIGSEGV");
        default:
            return QStringLiteral("signal %1").arg(signal);
    }
}

namespace {

QString hex(quint64 value) {
    // Zero-padded to 16 hex digits; e.g. 0x1f becomes 0x000000000000001f.
    return QStringLiteral("0x%1").arg(value, 16, 16, QLatin1Char('0'));
}

}  // namespace

QString describeAddress(const Minidump& dump, quint64 address) {
    if (const MinidumpModule* module = dump.moduleAt(address)) {
        // The offset is unpadded hex: address 0x401234 in a module at base 0x400000 gives "path +
        // 0x1234".
        return QStringLiteral("%1 + 0x%2").arg(module->path).arg(address - module->base, 0, 16);
    }
    return QStringLiteral("%1 (no module)").arg(hex(address));
}

QString crashReportText(const Minidump& dump, const QString& dumpPath,
                        const QString& clientVersion) {
    QStringList lines;
    lines << QStringLiteral("zelk crash report");
    lines << QStringLiteral("Client version: %1")
                 .arg(clientVersion.isEmpty() ? QStringLiteral("unknown") : clientVersion);
    lines << QStringLiteral("Dump: %1").arg(dumpPath);
    QByteArray arguments = dump.commandLine;
    // The command line stream holds NUL-separated arguments, so dropping the final NUL before
    // turning the rest into spaces avoids a trailing space.
    if (arguments.endsWith('\0')) {
        arguments.chop(1);
    }
    if (!arguments.isEmpty()) {
        lines << QStringLiteral("Command line: %1")
                     .arg(QString::fromLocal8Bit(arguments.replace('\0', ' ')));
    }
    lines << QStringLiteral("Processors: %1").arg(dump.processorCount);
    lines << QString();
    if (dump.crash) {
        const MinidumpCrash& crash = *dump.crash;
        // The code is read as signed because the dump keeps si_code in an unsigned field, and the
        // codes of sent signals are zero or negative.
        lines << QStringLiteral("Signal: %1 (%2), code %3")
                     .arg(signalName(crash.signal))
                     .arg(crash.signal)
                     .arg(static_cast<qint32>(crash.code));
        // A signal sent by kill() or raise() carries the sender, not a fault address.
        lines << (static_cast<qint32>(crash.code) <= 0
                      ? QStringLiteral("Fault address: none (the signal was sent by a process)")
                      : QStringLiteral("Fault address: %1").arg(hex(crash.address)));
        lines << QStringLiteral("Crashed thread: %1").arg(crash.threadId);
        lines << QStringLiteral("Instruction pointer: %1 = %2")
                     .arg(hex(crash.instructionPointer),
                          describeAddress(dump, crash.instructionPointer));
    } else {
        lines << QStringLiteral("Signal: none recorded");
    }
    lines << QString();
    lines << QStringLiteral("Threads: %1").arg(dump.threads.size());
    for (const MinidumpThread& thread : dump.threads) {
        // The thread id is right-aligned in 8 characters so the columns line up.
        lines << QStringLiteral("  %1  ip %2  sp %3  stack %4 bytes")
                     .arg(thread.id, 8)
                     .arg(hex(thread.instructionPointer), hex(thread.stackPointer))
                     .arg(thread.stackSize);
    }
    lines << QString();
    lines << QStringLiteral("Modules: %1").arg(dump.modules.size());
    for (const MinidumpModule& module : dump.modules) {
        // Each range ends at base plus size, one past the module's last byte.
        lines << QStringLiteral("  %1-%2  %3  %4")
                     .arg(hex(module.base), hex(module.base + module.size),
                          module.buildId.isEmpty() ? QStringLiteral("(no build id)")
                                                   : QString::fromLatin1(module.buildId.toHex()),
                          module.path);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
