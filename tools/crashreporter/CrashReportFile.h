#pragma once

#include <QString>

// Reads the dump, writes its report to "<dump>.txt" and returns the report text; empty with the
// reason in *error when the dump is unusable or the report cannot be written.
QString writeCrashReport(const QString& dumpPath, const QString& applicationDir, QString* error);
