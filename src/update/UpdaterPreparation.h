#pragma once

#include <QString>

// Outcome of putting the updater program of a downloaded client update in place.
struct UpdaterPreparation {
    // The client update can be installed after the client has quit.
    bool ready = false;
    // The program folder is not writable: the updater stays in the ready folder and must be
    // started from there with administrator rights.
    bool needsElevation = false;
    QString message;
};

// The updater program's file name, in the program folder and at the top of a client package.
QString updaterProgramName();

// Moves <dataDir>tupdates/client/ready/Updater over <programDir>Updater (written beside it and
// renamed over it, made executable). A package without its own updater keeps the one in place.
// Both folders are taken with or without a trailing "/". A failed copy or removal clears
// <dataDir>tupdates/client.
UpdaterPreparation prepareUpdater(const QString& programDir, const QString& dataDir);
