#pragma once

#include <QString>

// One informational record of the unpacking in the update category, carrying the source tag
// "pspecific_wnd" and a fixed line number in its message context, so the web log can write it in
// its "[...:INFO:source(line)] text" form.
void logUpdateRecord(int line, const QString& text);

// The source tag the records carry.
const char* updateRecordSource();
