#pragma once

#include <QString>

// Asks the user where a page's download goes, starting at the suggested path; empty when the
// user cancelled.
QString askDownloadTarget(const QString& suggestedPath);
