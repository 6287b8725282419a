#pragma once

#include <QByteArray>
#include <QString>

// The client's crash handler. After installCrashHandler() a fatal signal in any thread (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP) writes "<dumpDirectory>/<uuid>.dmp" in the minidump
// format, starts the reporter with the reporter path and the dump path as its two arguments, and
// ends the process with the same signal, as if there had been no handler.

// False, with the reason in Qt's warning output, when the handler is installed already or cannot
// be set up.
bool installCrashHandler(const QString& dumpDirectory);

// name is used as it is when it is absolute or names an existing entry relative to the current
// directory; otherwise it is taken from the application directory. False when the resulting path
// does not fit the handler's buffers (the previous reporter stays).
bool setReporter(const QString& name);

// The rule of setReporter() alone, for a given application directory.
QString reporterPathFor(const QString& name, const QString& applicationDir);

// The reporter path as stored (local 8-bit encoding); empty before setReporter().
QByteArray crashReporterPath();
