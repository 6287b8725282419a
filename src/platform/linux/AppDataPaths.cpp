#include "platform/AppDataPaths.h"

#include <QFile>
#include <QStandardPaths>

#include <unistd.h>

QString AppDataPaths::userDataFolder() {
    // $XDG_DATA_HOME, or ~/.local/share when it is not set.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/zelk");
}

bool AppDataPaths::folderIsWritable(const QString& folder) {
    // access() also answers "no" to the super-user on a read-only file system or mount.
    const QByteArray path = QFile::encodeName(folder);
    return !path.isEmpty() && ::access(path.constData(), W_OK | X_OK) == 0;
}
