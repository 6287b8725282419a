#include "shell/DesktopActions.h"

#include "base/LogCategories.h"
#include "shell/UpdateChecks.h"

#include <QCoreApplication>
#include <QDesktopServices>

void DesktopActions::requestUpdateCheck(bool manual) {
    m_updateChecks.start(manual);
}

void DesktopActions::openUrl(const QUrl& url) {
    // What the desktop does with the address is its own affair; the page is not told.
    if (!QDesktopServices::openUrl(url)) {
        qCWarning(lcShell) << "the desktop did not open" << url;
    }
}

QString DesktopActions::executablePath() const {
    return QCoreApplication::applicationFilePath();
}
