/*
 * Works out where the simulator's socket, configuration, state file and description folder are.
 * Each function returns its environment variable when that is set and not empty. Otherwise it
 * builds a default from the library directory, the runtime directory or the configuration path.
 */
#include "SimPaths.h"

#include <unistd.h>
#include <QDir>
#include <QFileInfo>

namespace SimPaths {

// The socket override is returned exactly as given, while the other overrides are made absolute.
QString socketPath() {
    const QString explicitPath = qEnvironmentVariable("DC_SIM_SOCKET");
    if (!explicitPath.isEmpty()) {
        return explicitPath;
    }
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty()) {
        return QDir(runtimeDir).filePath(QStringLiteral("dc-sim.sock"));
    }
    // Without a runtime directory, the user id in the name keeps different users' sockets apart,
    // as in /tmp/dc-sim-1000.sock for uid 1000.
    return QStringLiteral("/tmp/dc-sim-%1.sock").arg(getuid());
}

QString configPath(const QString& libraryDirectory) {
    const QString explicitPath = qEnvironmentVariable("DC_SIM_CONFIG");
    if (!explicitPath.isEmpty()) {
        return QFileInfo(explicitPath).absoluteFilePath();
    }
    return QDir(libraryDirectory).filePath(QStringLiteral("dc-sim.json"));
}

QString statePath(const QString& configPath) {
    const QString explicitPath = qEnvironmentVariable("DC_SIM_STATE");
    if (!explicitPath.isEmpty()) {
        return QFileInfo(explicitPath).absoluteFilePath();
    }
    // The default state file sits beside the configuration however that path was chosen, so
    // DC_SIM_CONFIG moves it too.
    return QFileInfo(configPath).absoluteDir().filePath(QStringLiteral("dc-sim-state.json"));
}

QString descriptionsFolder(const QString& libraryDirectory) {
    const QString explicitPath = qEnvironmentVariable("DC_SIM_DEVICES");
    if (!explicitPath.isEmpty()) {
        return QFileInfo(explicitPath).absoluteFilePath();
    }
    return QDir(libraryDirectory).filePath(QStringLiteral("view/devices"));
}

}  // namespace SimPaths
