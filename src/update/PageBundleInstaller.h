#pragma once

#include <QString>

#include "update/FolderInstaller.h"

// Copies an unpacked page bundle, <dataDir>tupdates/html/ready, into <dataDir>view/ while the
// client runs, then removes the ready folder (and tupdates/ when that is left empty). Files copied
// before a failure stay in view/.
class PageBundleInstaller {
public:
    // Asked with the target path after a file could not be written in a whole round of attempts;
    // true starts another round, false gives the installation up.
    using RetryPrompt = FolderInstaller::RetryPrompt;
    using Plan = FolderInstaller::Plan;

    static constexpr int attemptsPerRound = 30;

    PageBundleInstaller(const QString& dataDir, RetryPrompt askRetry);

    // The pause after each failed attempt; 100 ms unless changed.
    void setPauseBetweenAttempts(int milliseconds);

    // False when a folder of the bundle cannot be listed.
    bool plan(Plan* plan) const;

    // True when everything was copied or there was nothing to install.
    bool install() const;

    QString readyFolder() const;
    QString viewFolder() const;

private:
    bool cleanUp(bool result) const;

    QString dataDir_;
    RetryPrompt askRetry_;
    int pauseMs_ = 100;
};

// The page-bundle installation with the default pause.
bool installPageBundle(const QString& dataDir, const PageBundleInstaller::RetryPrompt& askRetry);
