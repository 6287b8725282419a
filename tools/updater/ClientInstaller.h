#pragma once

#include <QString>
#include <QStringList>

// Installs an unpacked client package into the program folder, all or nothing: every file is
// first written beside its target, then renamed over it with the old file kept as a hard-linked
// backup; when any step fails, every file already replaced is put back and every new file and
// folder removed, so a half-installed client never remains.
//
// The package carries no file modes: a replaced file keeps the mode of the file it replaces, the
// updater program is made executable, and other new files are installed without the executable
// bit.
class ClientInstaller {
public:
    struct Result {
        bool installed = false;
        QString message;
        // Paths relative to the program folder, in the order they were installed.
        QStringList files;
    };

    ClientInstaller(const QString& readyFolder, const QString& programFolder);

    Result install() const;

private:
    QString readyFolder_;
    QString programFolder_;
};
