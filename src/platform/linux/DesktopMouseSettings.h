#pragma once

#include "platform/MouseSettings.h"
#include "platform/linux/DesktopPointerStore.h"

// Pointer settings kept by the desktop itself (GNOME's settings, KDE Plasma's compositor): the
// speed is the desktop's pointer acceleration; wheel lines and double-click time also reach this
// program's style hints. With the bare store (a desktop without one) the speed is never applied.
class DesktopMouseSettings final : public MouseSettings {
public:
    explicit DesktopMouseSettings(std::unique_ptr<DesktopPointerStore> desktop);

    bool setSpeed(int speed) override;
    std::optional<int> speed() const override;
    bool setWheelScrollLines(int lines) override;
    bool setDoubleClickInterval(int milliseconds) override;

private:
    std::unique_ptr<DesktopPointerStore> m_desktop;
};
