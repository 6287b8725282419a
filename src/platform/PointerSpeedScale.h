#pragma once

#include <optional>

// The page's pointer speed 1..20 against a desktop's pointer acceleration -1..1, where the middle
// speed 10 is the desktop's default of 0: 1 is -1, 20 is 1, each half evenly divided.
namespace PointerSpeedScale {

constexpr int kMinSpeed = 1;
constexpr int kDefaultSpeed = 10;
constexpr int kMaxSpeed = 20;

// Nothing for a speed outside 1..20.
std::optional<double> accelerationFor(int speed);
// The nearest speed; accelerations beyond -1..1 give the ends of the scale.
int speedFor(double acceleration);

}  // namespace PointerSpeedScale
