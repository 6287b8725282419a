#include "platform/DesktopSession.h"

#include <QGuiApplication>

DesktopSession DesktopSession::current() {
    const QString platform = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                 ? QGuiApplication::platformName()
                                 : QString();
    return from(platform, qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
}

DesktopSession DesktopSession::from(const QString& qtPlatformName, const QString& currentDesktop) {
    DesktopSession session;
    if (qtPlatformName == QLatin1String("xcb")) {
        session.display = Display::X11;
    } else if (qtPlatformName.startsWith(QLatin1String("wayland"))) {
        session.display = Display::Wayland;
    }
    // XDG_CURRENT_DESKTOP is a colon-separated list, most specific first ("ubuntu:GNOME").
    const QStringList desktops = currentDesktop.toUpper().split(u':', Qt::SkipEmptyParts);
    if (desktops.contains(QLatin1String("GNOME")) || desktops.contains(QLatin1String("UNITY"))) {
        session.desktop = Desktop::Gnome;
    } else if (desktops.contains(QLatin1String("KDE"))) {
        session.desktop = Desktop::Kde;
    }
    return session;
}
