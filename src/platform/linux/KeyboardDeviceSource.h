#pragma once

#include <QString>
#include <vector>

// Opens the keyboards whose key events a recorder reads: each one a file descriptor delivering
// `struct input_event` records.
class KeyboardDeviceSource {
public:
    virtual ~KeyboardDeviceSource() = default;

    // The open descriptors, which the caller then owns and closes. None, with the reason in
    // error, when no keyboard can be read.
    virtual std::vector<int> openKeyboards(QString* error) = 0;
};
