#pragma once

#include "platform/TerminationWatcher.h"

#include <thread>

// Turns SIGTERM, SIGINT and SIGHUP into terminationRequested() through a self-pipe, so the signal
// handler itself does nothing but one write. The pipe is read on a thread of its own: a request
// is seen (and the arrival hook runs) even when the main thread never gets back to its loop.
class SignalTerminationWatcher : public TerminationWatcher {
    Q_OBJECT
public:
    explicit SignalTerminationWatcher(ArrivalHook onArrival);
    ~SignalTerminationWatcher() override;

    bool isWatching() const { return m_reader.joinable(); }

private:
    void readSignals();

    ArrivalHook m_onArrival;
    std::thread m_reader;
};
