#include "platform/ProgramFile.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

const QByteArray kElfMagic = QByteArrayLiteral(
    "\x7f"
    "ELF");

bool refuse(QString* why, const QString& reason) {
    if (why) {
        *why = reason;
    }
    return false;
}

}  // namespace

bool isStartableProgram(const QString& path, QString* why) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return refuse(why, QStringLiteral("%1 does not exist").arg(path));
    }
    if (info.isDir()) {
        return refuse(why, QStringLiteral("%1 is a folder").arg(path));
    }
    if (!info.isFile()) {
        return refuse(why, QStringLiteral("%1 is not a regular file").arg(path));
    }
    // The kernel's own answer for this user; for the super-user a file passes with any one of its
    // execute bits.
    if (::access(QFile::encodeName(path).constData(), X_OK) != 0) {
        return refuse(why, QStringLiteral("%1 is not executable").arg(path));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Execute-only: the user may run it without reading it, as the kernel decides.
        return true;
    }
    const QByteArray head = file.read(4);
    // What execve() runs: an ELF image, or a script naming its interpreter.
    if (head == kElfMagic || head.startsWith("#!")) {
        return true;
    }
    return refuse(why, QStringLiteral("%1 is neither a compiled program nor a script").arg(path));
}
