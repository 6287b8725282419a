// Installs a downloaded client update once the client has quit, then starts the client again.

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <cstdio>

#include "ClientInstaller.h"
#include "UpdaterOptions.h"
#include "platform/ProcessExitWait.h"

namespace {

// Long enough for the client's shutdown; a client that never ends is not replaced under its feet.
constexpr int clientExitTimeoutMs = 60000;

enum ExitCode { Installed = 0, InstallFailed = 1, Usage = 2, ClientStillRunning = 3 };

void report(const QString& text) {
    std::fprintf(stderr, "Updater: %s\n", qUtf8Printable(text));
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
        QDir(options.dataFolder).filePath(QStringLiteral("tupdates/client/ready"));
    const ClientInstaller::Result result = ClientInstaller(ready, options.programFolder).install();
    if (!result.installed) {
        report(result.message);
    }
    // A failed package would fail the same way again: it is not kept for another try.
    if (!QDir(ready).removeRecursively()) {
        report(QStringLiteral("cannot remove %1").arg(ready));
    }

    const QString client = QDir(options.programFolder).filePath(QStringLiteral("zelk"));
    if (!QProcess::startDetached(client, {}, options.programFolder)) {
        report(QStringLiteral("cannot start %1").arg(client));
    }
    return result.installed ? Installed : InstallFailed;
}
