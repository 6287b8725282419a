#pragma once

#include <QString>

// What the command line says before the application object exists.
struct StartupOptions {
    int logSeverity = 0;
    // What this start asks of the running instance, or does itself when it becomes that
    // instance: "show" for a plain start, "toggle-popup" (--toggle-popup) or "test-tool"
    // (--test-tool), the same as the two hot keys.
    QString instanceAction = QStringLiteral("show");

    // Reads "--log-severity=info|warning|error|disable|<number>", "--toggle-popup" and
    // "--test-tool"; of the two actions, the last one given counts.
    static StartupOptions parse(int argc, char** argv);
};
