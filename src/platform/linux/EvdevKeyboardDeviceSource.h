#pragma once

#include "platform/linux/KeyboardDeviceSource.h"

// The keyboards among the kernel's input devices (event* in a folder, /dev/input normally): the
// devices that report keys and have letter keys, so that mice, power buttons and the like are
// left out.
class EvdevKeyboardDeviceSource final : public KeyboardDeviceSource {
public:
    explicit EvdevKeyboardDeviceSource(QString folder = QStringLiteral("/dev/input"));

    std::vector<int> openKeyboards(QString* error) override;

private:
    QString m_folder;
};
