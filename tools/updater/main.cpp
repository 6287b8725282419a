// Installs a downloaded client update once the client has quit, then starts the client again.
// When the program folder is not writable, the person's own run of the updater waits for the
// client, has a second run with administrator rights install the files, and starts the client
// itself afterwards, so the client never runs with those rights or outside the person's session.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

#include "UpdaterOptions.h"
#include "platform/ElevatedRun.h"
#include "platform/ProcessExitWait.h"
#include "update/FolderInstaller.h"
#include "update/UpdateFolders.h"

namespace {

// Long enough for the client's shutdown; a client that never ends is not replaced under its feet.
constexpr int clientExitTimeoutMs = 60000;

enum ExitCode { Installed = 0, InstallFailed = 1, Usage = 2, ClientStillRunning = 3 };

void report(const QString& text) {
    std::fprintf(stderr, "Updater: %s\n", qUtf8Printable(text));
}

// Installs through a run of this program with administrator rights; the ready folder goes either
// way, as it does after an installation without them.
ExitCode installElevated(const UpdaterOptions& options, const QString& ready) {
    QString error;
    const int code =
        runElevated(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("-update"), QStringLiteral("-program"), options.programFolder,
                     QStringLiteral("-data"), options.dataFolder, QStringLiteral("-nostart")},
                    &error);
    if (code < 0) {
        report(QStringLiteral("cannot install with administrator rights: %1").arg(error));
    } else if (code != Installed) {
        report(
            QStringLiteral("the installation with administrator rights ended with %1").arg(code));
    }
    if (QFileInfo::exists(ready) && !QDir(ready).removeRecursively()) {
        report(QStringLiteral("cannot remove %1").arg(ready));
    }
    return code == Installed ? Installed : InstallFailed;
}

ExitCode install(const QString& ready, const QString& programFolder) {
    // The package carries no file modes; the updater program must stay startable.
    const FolderInstaller::Result result =
        FolderInstaller(ready, programFolder).installAtomically({QStringLiteral("Updater")});
    if (!result.installed) {
        report(result.message);
    }
    // A failed package would fail the same way again: it is not kept for another try.
    if (!QDir(ready).removeRecursively()) {
        report(QStringLiteral("cannot remove %1").arg(ready));
    }
    return result.installed ? Installed : InstallFailed;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const UpdaterOptions options = UpdaterOptions::parse(
        QCoreApplication::arguments(), QCoreApplication::applicationDirPath(), QDir::currentPath());
    if (!options.error.isEmpty()) {
        report(options.error);
        report(QStringLiteral("usage: Updater -update [-pid ID] [-program FOLDER] [-data FOLDER]"));
        return Usage;
    }

    if (options.clientPid > 0) {
        report(QStringLiteral("waiting for process %1 to quit").arg(options.clientPid));
    }
    if (!waitForProcessExit(options.clientPid, clientExitTimeoutMs)) {
        report(QStringLiteral("the client (process %1) did not quit; nothing was installed")
                   .arg(options.clientPid));
        return ClientStillRunning;
    }

    const QString ready =
        UpdateFolders::readyFolder(options.dataFolder, UpdateFolders::clientKind());
    const ExitCode outcome =
        options.elevate ? installElevated(options, ready) : install(ready, options.programFolder);
    if (options.noStart) {
        return outcome;
    }
    const QString client = QDir(options.programFolder).filePath(QStringLiteral("zelk"));
    if (!QProcess::startDetached(client, {}, options.programFolder)) {
        report(QStringLiteral("cannot start %1").arg(client));
    }
    return outcome;
}
