#pragma once

#include <QString>

// One informational web.log record of the unpacking or the updater launch, with the source tag
// "pspecific_wnd" and a fixed line number.
void logUpdateRecord(int line, const QString& text);

// The source tag the records carry.
const char* updateRecordSource();
