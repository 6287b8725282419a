#include "shell/AppGlobals.h"

#include <QCoreApplication>

bool quitRequested = false;

void requestQuit() {
    if (quitRequested) {
        return;
    }
    quitRequested = true;
    if (QCoreApplication* application = QCoreApplication::instance()) {
        // quit() closes the top-level windows first (a dialog ends its work that way), but it is
        // dropped when one stays visible, as the tray icon's window does while a tray host
        // embeds it; exit() then ends the loop all the same.
        // Queued, so a quit asked for before the event loop runs still ends it.
        QMetaObject::invokeMethod(
            application,
            [] {
                QCoreApplication::quit();
                QCoreApplication::exit(0);
            },
            Qt::QueuedConnection);
    }
}
