/*
 * Parses the updater's arguments into UpdaterOptions, starting from the given folder defaults and
 * stopping at the first problem with error set. Callers must check error before trusting the other
 * fields.
 */
#include "UpdaterOptions.h"

UpdaterOptions UpdaterOptions::parse(const QStringList& arguments, const QString& ownFolder,
                                     const QString& workingFolder) {
    UpdaterOptions options;
    options.programFolder = ownFolder;
    options.dataFolder = workingFolder;
    // Index 0 is the program's own path. A repeated option overwrites its earlier value.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& name = arguments.at(i);
        if (name == QLatin1String("-update")) {
            options.update = true;
            continue;
        }
        if (name == QLatin1String("-elevate")) {
            options.elevate = true;
            continue;
        }
        if (name == QLatin1String("-nostart")) {
            options.noStart = true;
            continue;
        }
        const bool takesValue = name == QLatin1String("-pid") ||
                                name == QLatin1String("-program") || name == QLatin1String("-data");
        if (!takesValue) {
            options.error = QStringLiteral("unknown argument %1").arg(name);
            return options;
        }
        if (i + 1 >= arguments.size()) {
            options.error = QStringLiteral("%1 needs a value").arg(name);
            return options;
        }
        // The value is consumed by advancing i, so it is never read as an option name.
        const QString value = arguments.at(++i);
        if (name == QLatin1String("-pid")) {
            bool ok = false;
            options.clientPid = value.toLongLong(&ok);
            // Rejects text, zero and negatives: "abc" and "-3" both fail, while "1234" gives 1234.
            if (!ok || options.clientPid <= 0) {
                options.error = QStringLiteral("-pid needs a process id, not %1").arg(value);
                return options;
            }
        } else if (name == QLatin1String("-program")) {
            options.programFolder = value;
        } else {
            options.dataFolder = value;
        }
    }
    // These checks run after the loop, so the order in which the flags appear does not matter.
    if (!options.update) {
        options.error = QStringLiteral("nothing to do without -update");
    } else if (options.elevate && options.noStart) {
        options.error = QStringLiteral("-elevate starts the client; it cannot go with -nostart");
    }
    return options;
}
