#include "shell/QuitRequest.h"

#include <QCoreApplication>
#include <QVariant>

void requestQuit() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || application->property(kQuitRequestedProperty).toBool()) {
        return;
    }
    application->setProperty(kQuitRequestedProperty, true);
    // quit() closes the top-level windows first (a dialog ends its work that way), but it is
    // dropped when one stays visible, as the tray icon's window does while a tray host embeds
    // it; exit() then ends the loop all the same.
    // Queued, so a quit asked for before the event loop runs still ends it.
    QMetaObject::invokeMethod(
        application,
        [] {
            QCoreApplication::quit();
            QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
}

bool isQuitRequested() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && application->property(kQuitRequestedProperty).toBool();
}
