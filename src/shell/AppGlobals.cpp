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
        // Queued, so a quit asked for before the event loop runs still ends it.
        QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
    }
}
