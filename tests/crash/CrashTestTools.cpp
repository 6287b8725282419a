/*
 * Helpers the crash tests share, built on plain files, processes and ELF parsing. A generated
 * shell script stands in for the crash reporter and records its argument vector;
 * recordedReporterArguments reads that record back only once it is complete. runLldb drives lldb
 * in batch mode over a dump, and lldbCrashView then checks its output with backtraceFrames and
 * frameLiesInModule. fileBuildId reads the GNU build id straight from a 64-bit ELF file, so a
 * dump's module ids can be compared with the file on disk.
 */
#include "CrashTestTools.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>
#include <cstring>

#include <elf.h>

bool writeRecordingReporter(const QString& path, const QString& recordPath) {
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The script writes to recordPath plus ".part" and then renames it, so a reader never sees a
    // half-written record. Each argument goes on its own line and "end" comes last.
    const QByteArray text =
        "#!/bin/sh\n"
        "{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; "
        "done; echo end; } > '" +
        QFile::encodeName(recordPath) + ".part' && mv '" + QFile::encodeName(recordPath) +
        ".part' '" + QFile::encodeName(recordPath) + "'\n";
    return script.write(text) == text.size() &&
           script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList recordedReporterArguments(const QString& recordPath) {
    QFile file(recordPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // For a reporter started as "/a/CrashReporter /d/x.dmp", the file holds
    // "/a/CrashReporter\n/d/x.dmp\nend\n". Splitting it gives four entries, the last one empty,
    // and the lines below cut that down to the two paths.
    QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    // A missing or unfinished record returns an empty list, which callers poll on until the
    // reporter is done.
    if (lines.isEmpty() || lines.last() != QLatin1String("end")) {
        return {};
    }
    lines.removeLast();
    return lines;
}

// error must not be null. Output is returned only when lldb started within 10 s and finished
// within 120 s.
QString runLldb(const QString& dumpPath, const QStringList& commands, QString* error) {
    // --no-lldbinit keeps a user's init file from changing the output. Each -o command runs in
    // order after the core file is loaded.
    QStringList arguments{QStringLiteral("--batch"), QStringLiteral("--no-lldbinit"),
                          QStringLiteral("-c"), dumpPath};
    for (const QString& command : commands) {
        arguments << QStringLiteral("-o") << command;
    }
    QProcess lldb;
    lldb.start(QStringLiteral("lldb"), arguments);
    if (!lldb.waitForStarted(10000)) {
        *error = QStringLiteral("cannot run lldb: %1").arg(lldb.errorString());
        return QString();
    }
    if (!lldb.waitForFinished(120000)) {
        // Waiting again after kill reaps the process before QProcess goes out of scope.
        lldb.kill();
        lldb.waitForFinished();
        *error = QStringLiteral("lldb did not finish");
        return QString();
    }
    // lldb's Python plug-ins may complain on standard error; what it found is on standard output.
    return QString::fromLocal8Bit(lldb.readAllStandardOutput());
}

QStringList backtraceFrames(const QString& lldbOutput) {
    // Accepts an optional "*" marking the selected frame, and any leading indentation.
    static const QRegularExpression frame(QStringLiteral("^\\s*\\*?\\s*frame #\\d+: .*$"),
                                          QRegularExpression::MultilineOption);
    QStringList frames;
    auto it = frame.globalMatch(lldbOutput);
    while (it.hasNext()) {
        frames << it.next().captured(0).trimmed();
    }
    return frames;
}

QString lldbCrashView(const QString& dumpPath, const QString& signalText, QString* problem) {
    problem->clear();
    const QString lldb =
        runLldb(dumpPath, {QStringLiteral("thread list"), QStringLiteral("bt")}, problem);
    // A failed lldb run is reported as-is, before any pattern checks.
    if (!problem->isEmpty()) {
        return lldb;
    }
    // The line must start with "*", which marks thread #1 as the selected thread, and must end
    // right after the signal name.
    const QRegularExpression crashedThread(
        QStringLiteral("^\\* thread #1: tid = \\d+, .* stop reason = signal %1$").arg(signalText),
        QRegularExpression::MultilineOption);
    if (!crashedThread.match(lldb).hasMatch()) {
        *problem = QStringLiteral("no crashed thread #1 stopped by %1:\n%2").arg(signalText, lldb);
        return lldb;
    }
    const QStringList frames = backtraceFrames(lldb);
    if (frames.size() < 2) {
        *problem = QStringLiteral("fewer than two frames:\n%1").arg(lldb);
        return lldb;
    }
    for (const QString& frame : frames) {
        if (!frameLiesInModule(frame)) {
            *problem = QStringLiteral("a frame outside every module: %1").arg(frame);
            return lldb;
        }
    }
    return lldb;
}

bool frameLiesInModule(const QString& frame) {
    static const QRegularExpression inModule(
        QStringLiteral("^\\*? ?frame #\\d+: 0x[0-9a-f]+ [A-Za-z_][^ `]*(`|$)"));
    return inModule.match(frame).hasMatch();
}

QByteArray fileBuildId(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    Elf64_Ehdr header;
    if (bytes.size() < static_cast<qsizetype>(sizeof header)) {
        return {};
    }
    std::memcpy(&header, bytes.constData(), sizeof header);
    // Only 64-bit headers are read. A program header table that runs past the file ends the search
    // with an empty result.
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr program;
        const quint64 at = header.e_phoff + quint64(i) * sizeof program;
        if (at + sizeof program > quint64(bytes.size())) {
            return {};
        }
        std::memcpy(&program, bytes.constData() + at, sizeof program);
        if (program.p_type != PT_NOTE ||
            program.p_offset + program.p_filesz > quint64(bytes.size())) {
            continue;
        }
        quint64 offset = program.p_offset;
        const quint64 end = program.p_offset + program.p_filesz;
        while (offset + sizeof(Elf64_Nhdr) <= end) {
            Elf64_Nhdr note;
            std::memcpy(&note, bytes.constData() + offset, sizeof note);
            const quint64 name = offset + sizeof note;
            // Names and descriptors are padded to 4 bytes. With n_namesz 4 the descriptor starts
            // 12 + 4 bytes after the note, and with n_descsz 20 the next note starts 20 bytes
            // after that.
            const quint64 desc = name + ((note.n_namesz + 3) & ~3u);
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                desc + note.n_descsz <= end && bytes.mid(qsizetype(name), 3) == "GNU") {
                return bytes.mid(qsizetype(desc), qsizetype(note.n_descsz));
            }
            offset = desc + ((note.n_descsz + 3) & ~3u);
        }
    }
    return {};
}

QStringList dumpFiles(const QString& folder) {
    // Returns bare file names, so callers prepend the folder themselves.
    return QDir(folder).entryList({QStringLiteral("*.dmp")}, QDir::Files);
}
