/*
 * Creates the simulator's single SimWorld and control server on first use and tears them down when
 * static objects are destroyed. world() holds a function-local static Runtime. Its first call
 * therefore builds the world from the paths SimPaths picks and starts the server, and later calls
 * return the same world.
 */
#include "SimRuntime.h"

#include "ControlServer.h"
#include "SimPaths.h"

#include <dlfcn.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <thread>

namespace SimRuntime {

namespace {

// dladdr on a function of this library returns the path of the loaded shared object, so the
// configuration and descriptions default to that folder. If the lookup fails, the current working
// directory is used.
QString libraryDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&libraryDirectory), &info) != 0 && info.dli_fname) {
        return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
    }
    return QDir::currentPath();
}

class Runtime {
public:
    Runtime() {
        const QString directory = libraryDirectory();
        const QString config = SimPaths::configPath(directory);
        const QString socket = SimPaths::socketPath();
        m_world = new SimWorld(config, SimPaths::statePath(config), socket,
                               SimPaths::descriptionsFolder(directory));
        m_server = new ControlServer(*m_world, socket);
        m_server->start();
    }

    ~Runtime() {
        // Waits unloadDelayMs before stopping the server, then forces a state write so that
        // changes made within the last write interval are saved.
        std::this_thread::sleep_for(std::chrono::milliseconds(m_world->settings().unloadDelayMs));
        const bool stopped = m_server->stop();
        m_world->writeState(true);
        // A thread stuck in a host callback may still touch both; leave them to the exiting
        // process in that case.
        if (stopped) {
            delete m_server;
            delete m_world;
        }
    }

    SimWorld& world() { return *m_world; }

private:
    SimWorld* m_world = nullptr;
    ControlServer* m_server = nullptr;
};

}  // namespace

SimWorld& world() {
    static Runtime runtime;
    return runtime.world();
}

}  // namespace SimRuntime
