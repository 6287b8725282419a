/*
 * Writes update records to the web log at Info level, all under one fixed source tag.
 */
#include "update/UpdateLogRecord.h"

#include "base/WebLog.h"

const char* updateRecordSource() {
    return "pspecific_wnd";
}

void logUpdateRecord(int line, const QString& text) {
    WebLog::write(WebLog::Info, QString::fromLatin1(updateRecordSource()), line, text);
}
