#pragma once

#include <QString>
#include <QStringList>

// What starting the updater program after the client has quit amounts to.
struct UpdaterCommand {
    QString program;
    QStringList arguments;
    QString workingDirectory;
};

// The updater left in the ready folder (when it could not be put in place) or the one in the
// program folder, given "-update", the folders and the id of the client to wait for, and
// "-elevate" when the program folder is not writable: the updater runs as the person who runs the
// client and asks for administrator rights only for installing.
UpdaterCommand updaterCommand(const QString& programDir, const QString& dataDir, qint64 clientPid);

// Starts the updater program that replaces the client after it has quit; false when it could not
// be started, and then the client ready folder is removed. Both folders are taken with or without
// a trailing "/".
bool launchUpdater(const QString& programDir, const QString& dataDir, qint64 clientPid);
