#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the crash tests share: a stand-in reporter that records how it was started, a debugger
// that opens a dump, and the build id of a program file.

// Writes an executable script at path that appends each of its arguments ($0 first) as one line
// to recordPath, then the line "end".
bool writeRecordingReporter(const QString& path, const QString& recordPath);
// The recorded lines without the final "end"; empty until the reporter has finished writing.
QStringList recordedReporterArguments(const QString& recordPath);

// lldb's output for the dump with the given commands; empty with the reason in *error.
QString runLldb(const QString& dumpPath, const QStringList& commands, QString* error);
// The lines of "bt" output that are frames ("frame #N: ...").
QStringList backtraceFrames(const QString& lldbOutput);
// True for "frame #N: 0xADDRESS module`symbol ..." and, in a library without symbols,
// "frame #N: 0xADDRESS module": lldb placed the address in a module of the dump.
bool frameLiesInModule(const QString& frame);

// Opens the dump in lldb and checks what a person debugging it relies on: thread #1 is the
// crashed one, stopped by signalText ("SIGSEGV"), with a backtrace of at least two frames that
// all lie in modules. Returns lldb's output; *problem says what is wrong, empty when nothing is.
QString lldbCrashView(const QString& dumpPath, const QString& signalText, QString* problem);

// The GNU build id in the file's notes; empty when it has none.
QByteArray fileBuildId(const QString& path);

// The names of the *.dmp files in folder.
QStringList dumpFiles(const QString& folder);
