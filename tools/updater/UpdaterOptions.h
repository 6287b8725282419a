#pragma once

#include <QString>
#include <QStringList>

// The updater's command line:
//   Updater -update [-pid ID] [-program FOLDER] [-data FOLDER]
// -pid: the client process to wait for before installing (none: install at once);
// -program: the folder to install into (default: the updater's own folder);
// -data: the folder holding tupdates/ (default: the working directory).
struct UpdaterOptions {
    bool update = false;
    qint64 clientPid = 0;
    QString programFolder;
    QString dataFolder;
    QString error;

    static UpdaterOptions parse(const QStringList& arguments, const QString& ownFolder,
                                const QString& workingFolder);
};
