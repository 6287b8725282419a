#pragma once

#include <QString>
#include <optional>

// A client update that waits for the client to quit: made ready while the update dialog runs,
// installed by the updater program that the entry point starts once the client has been taken
// down. One object, owned by the entry point.
class UpdateSession {
public:
    // Puts the downloaded update's updater in place (see prepareUpdater); true when the update
    // will be installed when the client quits.
    bool prepareClientUpdate(const QString& programDir, const QString& dataDir);
    bool installsOnExit() const { return m_prepared.has_value(); }
    // Starts the updater for this process; false, and nothing started, when no update was made
    // ready or the updater cannot be started.
    bool launchUpdater() const;

private:
    struct Folders {
        QString programDir;
        QString dataDir;
    };
    std::optional<Folders> m_prepared;
};
