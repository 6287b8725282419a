#pragma once

#include "MinidumpReader.h"

#include <QString>

// The plain-text report of a crash dump: what crashed, where, with which modules.
QString crashReportText(const Minidump& dump, const QString& dumpPath,
                        const QString& clientVersion);

// "SIGSEGV" and the like; "signal N" for others.
QString signalName(quint32 signal);
// A module address as "path + 0xOFFSET"; "0xADDRESS (no module)" outside every module.
QString describeAddress(const Minidump& dump, quint64 address);
