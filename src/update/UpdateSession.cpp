/*
 * Keeps the folders of a prepared client update between preparation and the updater launch.
 * launchUpdater acts only after a successful prepareClientUpdate.
 */
#include "update/UpdateSession.h"

#include "base/LogCategories.h"
#include "update/UpdaterLaunch.h"
#include "update/UpdaterPreparation.h"

#include <QCoreApplication>

bool UpdateSession::prepareClientUpdate(const QString& programDir, const QString& dataDir) {
    const UpdaterPreparation prepared = prepareUpdater(programDir, dataDir);
    // A failed preparation returns before the assignment, so folders prepared earlier stay
    // recorded.
    if (!prepared.ready) {
        qCWarning(lcUpdate) << "client update not ready:" << prepared.message;
        return false;
    }
    m_prepared = Folders{programDir, dataDir};
    return true;
}

bool UpdateSession::launchUpdater() const {
    if (!m_prepared) {
        qCWarning(lcUpdate) << "no client update was prepared; the updater is not started";
        return false;
    }
    // Passes this process's id so the updater knows which client to wait for.
    return ::launchUpdater(m_prepared->programDir, m_prepared->dataDir,
                           QCoreApplication::applicationPid());
}
