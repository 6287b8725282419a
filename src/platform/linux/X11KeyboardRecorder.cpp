#include "platform/linux/X11KeyboardRecorder.h"

#include "platform/linux/QtX11Connection.h"
#include "platform/linux/XKeycode.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <poll.h>
#include <cerrno>

// After Qt: Xlib defines macros that clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/record.h>

namespace {

constexpr int kStartTimeoutMs = 5000;

// Xlib hands protocol errors to one process-wide handler without a context pointer, so the
// connection under watch and its first error live in statics while a trap is set.
Display* g_trappedDisplay = nullptr;
int g_trappedError = 0;
XErrorHandler g_previousHandler = nullptr;

int trapError(Display* display, XErrorEvent* event) {
    if (display == g_trappedDisplay) {
        if (g_trappedError == 0) {
            g_trappedError = event->error_code;
        }
        return 0;
    }
    return g_previousHandler ? g_previousHandler(display, event) : 0;
}

// Catches the errors of one connection's requests until it goes out of scope.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) {
        g_trappedDisplay = display;
        g_trappedError = 0;
        g_previousHandler = XSetErrorHandler(trapError);
    }
    ~ErrorTrap() {
        XSetErrorHandler(g_previousHandler);
        g_trappedDisplay = nullptr;
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the server to answer everything sent so far, then tells its first error.
    int syncAndTakeError(Display* display) {
        XSync(display, False);
        return g_trappedError;
    }
};

void intercept(XPointer closure, XRecordInterceptData* data) {
    auto* intercepted = reinterpret_cast<X11KeyboardRecorder::Intercepted*>(closure);
    if (data->category == XRecordStartOfData) {
        intercepted->started = true;
    } else if (data->category == XRecordFromServer && data->data && data->data_len > 0) {
        // A recorded device event is the 32-byte wire event: its type, then its key code.
        const int type = data->data[0] & 0x7f;
        if (type == KeyPress || type == KeyRelease) {
            intercepted->keys.push_back({data->data[1], type == KeyPress});
        }
    }
    XRecordFreeData(data);
}

QString displayLabel(const QByteArray& name) {
    return name.isEmpty() ? QString::fromLocal8Bit(qgetenv("DISPLAY"))
                          : QString::fromLocal8Bit(name);
}

bool fail(QString* error, const QString& reason) {
    if (error) {
        *error = reason;
    }
    return false;
}

}  // namespace

X11KeyboardRecorder::X11KeyboardRecorder(const QByteArray& displayName, QObject* parent)
    : KeyboardRecorder(parent), m_displayName(displayName) {}

X11KeyboardRecorder::~X11KeyboardRecorder() {
    stop();
}

bool X11KeyboardRecorder::start(QString* error) {
    Q_ASSERT(QThread::currentThread() == thread());
    stop();

    const char* name = m_displayName.isEmpty() ? nullptr : m_displayName.constData();
    Display* control = XOpenDisplay(name);
    if (!control) {
        return fail(
            error,
            QStringLiteral("cannot connect to the X display %1").arg(displayLabel(m_displayName)));
    }
    int major = 0;
    int minor = 0;
    if (!XRecordQueryVersion(control, &major, &minor)) {
        XCloseDisplay(control);
        return fail(error, QStringLiteral("the X display %1 has no RECORD extension")
                               .arg(displayLabel(m_displayName)));
    }

    XRecordRange* range = XRecordAllocRange();
    if (!range) {
        XCloseDisplay(control);
        return fail(error, QStringLiteral("out of memory for the recording range"));
    }
    range->device_events.first = KeyPress;
    range->device_events.last = KeyRelease;
    XRecordClientSpec clients = XRecordAllClients;
    XRecordContext context = 0;
    int xError = 0;
    {
        ErrorTrap trap(control);
        context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
        xError = trap.syncAndTakeError(control);
    }
    XFree(range);
    if (!context || xError != 0) {
        XCloseDisplay(control);
        return fail(
            error,
            QStringLiteral("the X server refused a recording context (error %1)").arg(xError));
    }

    // RECORD sends its data as replies to the enabling request, so that connection carries
    // nothing else.
    Display* data = XOpenDisplay(name);
    if (!data) {
        XRecordFreeContext(control, context);
        XCloseDisplay(control);
        return fail(error, QStringLiteral("cannot open a second connection to the X display %1")
                               .arg(displayLabel(m_displayName)));
    }
    m_intercepted = Intercepted{};
    if (!XRecordEnableContextAsync(data, context, intercept,
                                   reinterpret_cast<XPointer>(&m_intercepted))) {
        XCloseDisplay(data);
        XRecordFreeContext(control, context);
        XCloseDisplay(control);
        return fail(error, QStringLiteral("the recording context could not be enabled"));
    }
    XFlush(data);
    m_control = control;
    m_data = data;
    m_context = context;

    // Keys typed once start() has returned must be seen: wait for the server's first reply.
    if (!waitUntilStarted()) {
        stop();
        return fail(error, QStringLiteral("the X server did not start recording"));
    }
    m_notifier = new QSocketNotifier(ConnectionNumber(data), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11KeyboardRecorder::readReplies);
    // Replies that arrived together with the first one are already in Xlib's buffer.
    if (!m_intercepted.keys.empty()) {
        QMetaObject::invokeMethod(this, &X11KeyboardRecorder::readReplies, Qt::QueuedConnection);
    }
    return true;
}

bool X11KeyboardRecorder::waitUntilStarted() {
    const QDeadlineTimer deadline(kStartTimeoutMs);
    XRecordProcessReplies(m_data);
    while (!m_intercepted.started) {
        pollfd socket{ConnectionNumber(m_data), POLLIN, 0};
        const int ready = poll(&socket, 1, static_cast<int>(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0 || (socket.revents & (POLLERR | POLLHUP))) {
            return false;
        }
        XRecordProcessReplies(m_data);
    }
    return true;
}

void X11KeyboardRecorder::stop() {
    if (!m_data) {
        return;
    }
    ++m_session;
    if (m_notifier) {
        // stop() may run inside the notifier's own signal, through a receiver of key().
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    XRecordDisableContext(m_control, m_context);
    XRecordFreeContext(m_control, m_context);
    XSync(m_control, False);
    XCloseDisplay(m_data);
    XCloseDisplay(m_control);
    m_data = nullptr;
    m_control = nullptr;
    m_context = 0;
    m_intercepted = Intercepted{};
}

void X11KeyboardRecorder::readReplies() {
    if (!m_data) {
        return;
    }
    XRecordProcessReplies(m_data);
    if (m_intercepted.keys.empty()) {
        return;
    }
    std::vector<Intercepted::Key> keys;
    keys.swap(m_intercepted.keys);
    // A receiver may stop, restart or delete the recorder; what follows then is not reported.
    const quint64 session = m_session;
    const QPointer<X11KeyboardRecorder> self(this);
    for (const Intercepted::Key& k : keys) {
        if (!self || m_session != session) {
            return;
        }
        emit key(linuxKeyCodeOfXKeycode(k.x11Keycode), k.pressed);
    }
}
