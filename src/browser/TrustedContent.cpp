/*
 * Canonicalises the given folders once, and admits a local file URL only when its canonical path
 * lies strictly below one of them.
 */
#include "browser/TrustedContent.h"

#include <QFileInfo>

TrustedContent::TrustedContent(const QString& folder) : TrustedContent(QStringList{folder}) {}

TrustedContent::TrustedContent(const QStringList& folders) {
    for (const QString& folder : folders) {
        const QString canonical =
            folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
        // A folder that does not exist canonicalises to empty and is skipped. A folder that
        // resolves to one already listed is also skipped.
        if (canonical.isEmpty() || m_folders.contains(canonical)) {
            continue;
        }
        m_folders.append(canonical);
        m_rootUrls.append(
            QUrl::fromLocalFile(canonical + QLatin1Char('/')).toString(QUrl::FullyEncoded));
    }
}

bool TrustedContent::admits(const QUrl& url) const {
    // A file URL that names a host is refused.
    if (m_folders.isEmpty() || !url.isLocalFile() || !url.host().isEmpty()) {
        return false;
    }
    const QString canonical = QFileInfo(url.toLocalFile()).canonicalFilePath();
    if (canonical.isEmpty()) {
        return false;
    }
    for (const QString& folder : m_folders) {
        // The added slash keeps folder /app from matching /app2/x, and it also keeps the folder
        // itself from counting as inside.
        if (canonical.startsWith(folder + QLatin1Char('/'))) {
            return true;
        }
    }
    return false;
}
