#pragma once

#include "BenchResults.h"
#include "commands/CommandDispatcher.h"
#include "profiles/ProfileCache.h"

#include <QJsonValue>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

class ClientHandler;
class DeviceRig;
class DevToolsClient;
class EchoObject;
class EventWorker;
class PageRouter;
class zelk;

// One run of the bridge benchmark on the real engine: the main window with its dispatcher, a
// page in a folder the client trusts, the loops run inside the page over the DevTools protocol.
class BridgeBench {
public:
    explicit BridgeBench(int devtoolsPort);
    ~BridgeBench();

    // 0 when every measurement ran; the report goes to stdout, progress and failures to stderr.
    int run();

private:
    bool writePage();
    bool startDevice();
    bool openPage();
    bool addCommands();
    bool checkClients();
    bool measureCalls();
    bool measureDevice();
    bool measureEvents();
    void measureIdle();

    std::optional<QJsonValue> evaluate(const QString& expression);
    bool fail(const QString& what);

    const int m_devtoolsPort;
    BenchResults m_results;
    std::unique_ptr<QTemporaryDir> m_pageDir;
    std::unique_ptr<ClientHandler> m_client;
    CommandDispatcher m_dispatcher;
    ProfileCache m_profiles;
    std::unique_ptr<DeviceRig> m_device;  // outlives the window whose commands use it
    std::unique_ptr<EchoObject> m_echo;
    std::unique_ptr<PageRouter> m_router;
    std::unique_ptr<zelk> m_window;
    std::unique_ptr<EventWorker> m_worker;  // joined before the window and the client go
    std::unique_ptr<DevToolsClient> m_devtools;
};
