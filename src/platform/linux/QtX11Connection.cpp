#include "platform/linux/QtX11Connection.h"

#include <QGuiApplication>

// After Qt: Xlib defines macros that clash with Qt's names.
#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace {

QNativeInterface::QX11Application* qtX11Application() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return application ? application->nativeInterface<QNativeInterface::QX11Application>()
                       : nullptr;
}

}  // namespace

xcb_connection_t* qtX11Connection() {
    QNativeInterface::QX11Application* x11 = qtX11Application();
    return x11 ? x11->connection() : nullptr;
}

quint32 qtX11RootWindow() {
    QNativeInterface::QX11Application* x11 = qtX11Application();
    if (!x11) {
        return 0;
    }
    if (Display* display = x11->display()) {
        return static_cast<quint32>(DefaultRootWindow(display));
    }
    return xcb_setup_roots_iterator(xcb_get_setup(x11->connection())).data->root;
}

QByteArray qtDisplayName() {
    QNativeInterface::QX11Application* x11 = qtX11Application();
    if (x11 && x11->display()) {
        return QByteArray(DisplayString(x11->display()));
    }
    return {};
}
