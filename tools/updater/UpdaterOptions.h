#pragma once

#include <QString>
#include <QStringList>

// The updater's command line:
//   Updater -update [-pid ID] [-program FOLDER] [-data FOLDER] [-elevate | -nostart]
// -pid: the client process to wait for before installing (none: install at once);
// -program: the folder to install into (default: the updater's own folder);
// -data: the folder holding tupdates/ (default: the working directory);
// -elevate: install through a second run with administrator rights (given -nostart), then start
//   the client as the person who runs this one;
// -nostart: do not start the client after installing.
struct UpdaterOptions {
    bool update = false;
    bool elevate = false;
    bool noStart = false;
    qint64 clientPid = 0;
    QString programFolder;
    QString dataFolder;
    QString error;

    static UpdaterOptions parse(const QStringList& arguments, const QString& ownFolder,
                                const QString& workingFolder);
};
