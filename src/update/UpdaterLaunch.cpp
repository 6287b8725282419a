/*
 * Builds and starts the command line of the updater program. updaterCommand prefers an updater
 * still in the client ready folder over the one in the program folder; prepareUpdater leaves one
 * there when the program folder is not writable. launchUpdater makes a ready-folder updater
 * executable, logs the launch and starts the program detached. On failure it logs the error and
 * removes the client ready folder.
 */
#include "update/UpdaterLaunch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/DetachedProgramStart.h"
#include "update/UpdateFolders.h"
#include "update/UpdateLogRecord.h"
#include "update/UpdaterPreparation.h"

namespace {

QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString clientReadyFolder(const QString& dataDir) {
    return UpdateFolders::readyFolder(dataDir, UpdateFolders::clientKind());
}

}  // namespace

UpdaterCommand updaterCommand(const QString& programDir, const QString& dataDir, qint64 clientPid) {
    const QString leftInReady =
        clientReadyFolder(dataDir) + QLatin1Char('/') + updaterProgramName();
    UpdaterCommand command;
    // Example: programDir "/opt/app", dataDir "/home/u/data", pid 4242 and no ready-folder updater
    // give "/opt/app/Updater -update -program /opt/app/ -data /home/u/data/ -pid 4242".
    command.program =
        QFileInfo::exists(leftInReady) ? leftInReady : withSlash(programDir) + updaterProgramName();
    command.program = QDir::toNativeSeparators(command.program);
    command.arguments = {QStringLiteral("-update"),
                         QStringLiteral("-program"),
                         QDir::toNativeSeparators(withSlash(programDir)),
                         QStringLiteral("-data"),
                         QDir::toNativeSeparators(withSlash(dataDir)),
                         QStringLiteral("-pid"),
                         QString::number(clientPid)};
    // Decided by the program folder's writability at the moment the command is built.
    if (!QFileInfo(programDir).isWritable()) {
        command.arguments << QStringLiteral("-elevate");
    }
    command.workingDirectory = QDir::toNativeSeparators(withSlash(dataDir));
    return command;
}

bool launchUpdater(const QString& programDir, const QString& dataDir, qint64 clientPid) {
    const UpdaterCommand command = updaterCommand(programDir, dataDir, clientPid);
    // Both sides are in native separators, so the prefix test compares like with like.
    if (command.program.startsWith(QDir::toNativeSeparators(clientReadyFolder(dataDir)))) {
        // The package carries no file modes: an updater started from the ready folder needs its
        // executable bit first.
        QFile::setPermissions(command.program, QFile::permissions(command.program) |
                                                   QFile::ExeOwner | QFile::ExeUser |
                                                   QFile::ExeGroup | QFile::ExeOther);
    }
    logUpdateRecord(441, QStringLiteral("Application Info: executing %1 %2")
                             .arg(command.program, command.arguments.first()));
    QString error;
    if (startDetachedProgram(command.program, command.arguments, command.workingDirectory, false,
                             &error)) {
        return true;
    }
    logUpdateRecord(
        444, QStringLiteral("Application Error: failed to execute %1, working directory: '%2', "
                            "result: %3")
                 .arg(command.program, command.workingDirectory, error));
    // Without a running updater, the unpacked client update is removed.
    QDir(clientReadyFolder(dataDir)).removeRecursively();
    return false;
}
