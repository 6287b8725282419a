#include "platform/linux/DesktopMouseSettings.h"

#include "platform/PointerSpeedScale.h"
#include "platform/linux/ClientPointerHints.h"

#include <utility>

DesktopMouseSettings::DesktopMouseSettings(std::unique_ptr<DesktopPointerStore> desktop)
    : m_desktop(std::move(desktop)) {}

bool DesktopMouseSettings::setSpeed(int speed) {
    const std::optional<double> acceleration = PointerSpeedScale::accelerationFor(speed);
    return acceleration && m_desktop->setPointerAcceleration(*acceleration);
}

std::optional<int> DesktopMouseSettings::speed() const {
    const std::optional<double> acceleration = m_desktop->pointerAcceleration();
    if (!acceleration) {
        return std::nullopt;
    }
    return PointerSpeedScale::speedFor(*acceleration);
}

bool DesktopMouseSettings::setWheelScrollLines(int lines) {
    return applyWheelScrollLines(*m_desktop, lines);
}

bool DesktopMouseSettings::setDoubleClickInterval(int milliseconds) {
    return applyDoubleClickInterval(*m_desktop, milliseconds);
}
