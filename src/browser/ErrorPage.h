#pragma once

#include <QString>

// The page shown in place of one that failed to load. The address and the error text are shown
// as text, never as markup.
QString errorPageHtml(const QString& failedUrl, const QString& errorText, int errorCode);

// The page shown when the page at pageUrl kept crashing its renderer: a button loads it again.
QString crashPageHtml(const QString& pageUrl);
