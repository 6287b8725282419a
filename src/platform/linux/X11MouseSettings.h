#pragma once

#include "platform/MouseSettings.h"
#include "platform/linux/DesktopPointerStore.h"

// The speed is the X server's pointer acceleration, shared by every X client; wheel lines and
// double-click time go to this program's style hints and to the desktop's store, where one exists.
class X11MouseSettings final : public MouseSettings {
public:
    explicit X11MouseSettings(std::unique_ptr<DesktopPointerStore> desktop);

    bool setSpeed(int speed) override;
    std::optional<int> speed() const override;
    bool setWheelScrollLines(int lines) override;
    bool setDoubleClickInterval(int milliseconds) override;

private:
    std::unique_ptr<DesktopPointerStore> m_desktop;
};
