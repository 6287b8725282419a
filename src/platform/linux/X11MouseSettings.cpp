#include "platform/linux/X11MouseSettings.h"

#include "platform/linux/ClientPointerHints.h"
#include "platform/linux/QtX11Connection.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <utility>

namespace {

// Acceleration is speed / 5, so the middle speed 10 is the X server's default of 2/1.
constexpr int kSpeedDivisor = 5;
constexpr int kMinSpeed = 1;
constexpr int kMaxSpeed = 20;

struct FreeDeleter {
    void operator()(void* reply) const { std::free(reply); }
};

bool onApplicationThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}

}  // namespace

X11MouseSettings::X11MouseSettings(std::unique_ptr<DesktopPointerStore> desktop)
    : m_desktop(std::move(desktop)) {}

bool X11MouseSettings::setSpeed(int speed) {
    Q_ASSERT(onApplicationThread());
    xcb_connection_t* connection = qtX11Connection();
    if (!connection || speed < kMinSpeed || speed > kMaxSpeed) {
        return false;
    }
    const int divisor = std::gcd(speed, kSpeedDivisor);
    // A threshold of -1 restores the server's default threshold.
    const xcb_void_cookie_t cookie = xcb_change_pointer_control_checked(
        connection, static_cast<int16_t>(speed / divisor),
        static_cast<int16_t>(kSpeedDivisor / divisor), -1, true, true);
    if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
        std::free(error);
        return false;
    }
    return true;
}

std::optional<int> X11MouseSettings::speed() const {
    Q_ASSERT(onApplicationThread());
    xcb_connection_t* connection = qtX11Connection();
    if (!connection) {
        return std::nullopt;
    }
    std::unique_ptr<xcb_get_pointer_control_reply_t, FreeDeleter> reply(
        xcb_get_pointer_control_reply(connection, xcb_get_pointer_control(connection), nullptr));
    if (!reply || reply->acceleration_denominator == 0) {
        return std::nullopt;
    }
    const double speed = kSpeedDivisor * static_cast<double>(reply->acceleration_numerator) /
                         reply->acceleration_denominator;
    return std::clamp(static_cast<int>(std::lround(speed)), kMinSpeed, kMaxSpeed);
}

bool X11MouseSettings::setWheelScrollLines(int lines) {
    Q_ASSERT(onApplicationThread());
    return applyWheelScrollLines(*m_desktop, lines);
}

bool X11MouseSettings::setDoubleClickInterval(int milliseconds) {
    Q_ASSERT(onApplicationThread());
    return applyDoubleClickInterval(*m_desktop, milliseconds);
}
