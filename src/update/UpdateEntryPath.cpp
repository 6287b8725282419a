/*
 * Strips the root segment from a stored package path, so "pkg/view/a.html" gives "view/a.html",
 * while "pkg", "/x", "pkg//x" and "pkg/../x" give an empty string.
 */
#include "update/UpdateEntryPath.h"

#include <QStringList>

QString entryPathBelowRoot(const QString& storedPath) {
    if (storedPath.contains(QLatin1Char('\\')) || storedPath.contains(QChar(0))) {
        return {};
    }
    QStringList parts = storedPath.split(QLatin1Char('/'));
    // An empty root name means the stored path itself was absolute.
    if (parts.size() < 2 || parts.first().isEmpty()) {
        return {};
    }
    parts.removeFirst();
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) {
            return {};
        }
    }
    return parts.join(QLatin1Char('/'));
}
