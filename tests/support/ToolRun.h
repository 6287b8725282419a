#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QProcess;

// What a command-line tool the tests drive (xdotool and the like) did.
struct ToolResult {
    int exitCode = -1;  // -1: did not run, did not end in time or crashed
    QString out;
    QString err;  // the tool's error output, or why it did not run
};

// Runs the program with the arguments and waits up to timeoutMs for it to start and again to end;
// a program that does not end in time is killed.
ToolResult runTool(const QString& program, const QStringList& arguments, int timeoutMs = 20000);
// The same in the given environment.
ToolResult runTool(const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& environment, int timeoutMs = 20000);

// Runs xdotool on the test's X server.
ToolResult xdotool(const QStringList& arguments, int timeoutMs = 20000);

// "exit N, out "…", err "…"", for failure messages.
QString describe(const ToolResult& result);

// Kills the process if it still runs and waits until it has ended.
void stopProcess(QProcess& process);
