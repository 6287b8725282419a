#include "shell/AppGlobals.h"

#include <QCoreApplication>

bool quitRequested = false;
bool installUpdateOnExit = false;

void requestQuit() {
    if (quitRequested) {
        return;
    }
    quitRequested = true;
    if (QCoreApplication* application = QCoreApplication::instance()) {
        // exit(), not quit(): quit() first asks every top-level window to close and is dropped
        // when one stays visible, as the tray icon's window does while a tray host embeds it.
        // Queued, so a quit asked for before the event loop runs still ends it.
        QMetaObject::invokeMethod(
            application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
}
