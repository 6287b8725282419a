#include "platform/PointerSpeedScale.h"

#include <algorithm>
#include <cmath>

namespace PointerSpeedScale {

namespace {

// Nine steps below the middle and ten above it.
constexpr double kStepsBelow = kDefaultSpeed - kMinSpeed;
constexpr double kStepsAbove = kMaxSpeed - kDefaultSpeed;

}  // namespace

std::optional<double> accelerationFor(int speed) {
    if (speed < kMinSpeed || speed > kMaxSpeed) {
        return std::nullopt;
    }
    const int steps = speed - kDefaultSpeed;
    return steps < 0 ? steps / kStepsBelow : steps / kStepsAbove;
}

int speedFor(double acceleration) {
    if (std::isnan(acceleration)) {
        return kDefaultSpeed;
    }
    const double steps = acceleration < 0 ? acceleration * kStepsBelow : acceleration * kStepsAbove;
    const double speed = std::clamp(kDefaultSpeed + steps, double(kMinSpeed), double(kMaxSpeed));
    return static_cast<int>(std::lround(speed));
}

}  // namespace PointerSpeedScale
