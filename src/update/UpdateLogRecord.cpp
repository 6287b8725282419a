#include "update/UpdateLogRecord.h"

#include <QMessageLogger>

#include "update/UpdateLog.h"

const char* updateRecordSource() {
    return "pspecific_wnd";
}

void logUpdateRecord(int line, const QString& text) {
    const QLoggingCategory& category = lcUpdate();
    if (!category.isInfoEnabled()) {
        return;
    }
    QMessageLogger(updateRecordSource(), line, nullptr, category.categoryName())
            .info(category)
            .noquote()
        << text;
}
