#pragma once

#include "platform/ProcessList.h"

// Reads /proc: every numeric entry is a process, its "exe" link names the executable.
class ProcProcessList final : public ProcessList {
public:
    bool findRunning(const QStringList& programs, QList<bool>* running, QString* error) override;
};
