#include "platform/linux/EvdevKeyboardRecorder.h"

#include "platform/linux/KeyboardDeviceSource.h"

#include <QDebug>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The kernel's key values: a key went up, went down, or repeats while held.
constexpr int kReleased = 0;

constexpr int kRecordSize = static_cast<int>(sizeof(input_event));

}  // namespace

EvdevKeyboardRecorder::EvdevKeyboardRecorder(std::unique_ptr<KeyboardDeviceSource> devices,
                                             QObject* parent)
    : KeyboardRecorder(parent), m_devices(std::move(devices)) {}

EvdevKeyboardRecorder::~EvdevKeyboardRecorder() {
    stop();
}

bool EvdevKeyboardRecorder::start(QString* error) {
    Q_ASSERT(QThread::currentThread() == thread());
    stop();
    QString reason;
    const std::vector<int> fds = m_devices->openKeyboards(&reason);
    if (fds.empty()) {
        if (error) {
            *error = reason.isEmpty() ? QStringLiteral("no keyboard can be read") : reason;
        }
        return false;
    }
    for (const int fd : fds) {
        // Reads drain a device until it has nothing more, so none may block.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
            qWarning() << "cannot read keyboard descriptor" << fd
                       << "without waiting:" << std::strerror(errno);
            ::close(fd);
            continue;
        }
        Device device;
        device.fd = fd;
        device.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(device.notifier, &QSocketNotifier::activated, this, [this, fd] { readDevice(fd); });
        m_open.push_back(std::move(device));
    }
    if (m_open.empty()) {
        if (error) {
            *error = QStringLiteral("no keyboard can be read");
        }
        return false;
    }
    m_recording = true;
    return true;
}

void EvdevKeyboardRecorder::stop() {
    if (!m_recording && m_open.empty()) {
        return;
    }
    ++m_session;
    m_recording = false;
    for (Device& device : m_open) {
        closeDevice(device);
    }
    m_open.clear();
}

void EvdevKeyboardRecorder::closeDevice(Device& device) {
    if (device.notifier) {
        // stop() may run inside the notifier's own signal, through a receiver of key().
        device.notifier->setEnabled(false);
        device.notifier->deleteLater();
        device.notifier = nullptr;
    }
    if (device.fd >= 0) {
        ::close(device.fd);
        device.fd = -1;
    }
    device.partial.clear();
}

void EvdevKeyboardRecorder::readDevice(int fd) {
    auto device =
        std::find_if(m_open.begin(), m_open.end(), [fd](const Device& d) { return d.fd == fd; });
    if (device == m_open.end()) {
        return;
    }
    QByteArray records = device->partial;
    bool gone = false;
    char chunk[64 * sizeof(input_event)];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got > 0) {
            records.append(chunk, static_cast<int>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        // End of file, or the device went away (ENODEV when a keyboard is unplugged).
        if (got < 0) {
            qInfo() << "stopped reading a keyboard:" << std::strerror(errno);
        }
        gone = true;
        break;
    }
    const int whole = records.size() - records.size() % kRecordSize;
    device->partial = records.mid(whole);
    if (gone) {
        closeDevice(*device);
        m_open.erase(device);
        // Keys cannot be seen any more once the last keyboard has gone.
        m_recording = !m_open.empty();
    }
    // The device entry may be gone now: report from the copy only.
    report(records.left(whole));
}

void EvdevKeyboardRecorder::report(const QByteArray& records) {
    // A receiver may stop, restart or delete the recorder; what follows then is not reported.
    const quint64 session = m_session;
    const QPointer<EvdevKeyboardRecorder> self(this);
    for (int offset = 0; offset + kRecordSize <= records.size(); offset += kRecordSize) {
        input_event event;
        std::memcpy(&event, records.constData() + offset, sizeof event);
        if (event.type != EV_KEY) {
            continue;
        }
        // A repeat counts as a press, as the desktop's own auto-repeat does; the macro recorder
        // drops presses of a key that is held.
        emit key(event.code, event.value != kReleased);
        if (!self || m_session != session) {
            return;
        }
    }
}
