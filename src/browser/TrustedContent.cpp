#include "browser/TrustedContent.h"

#include <QFileInfo>

TrustedContent::TrustedContent(const QString& folder)
    : m_folder(folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath()) {
    if (!m_folder.isEmpty()) {
        m_rootUrl = QUrl::fromLocalFile(m_folder + QLatin1Char('/')).toString(QUrl::FullyEncoded);
    }
}

bool TrustedContent::admits(const QUrl& url) const {
    if (m_folder.isEmpty() || !url.isLocalFile() || !url.host().isEmpty()) {
        return false;
    }
    const QString canonical = QFileInfo(url.toLocalFile()).canonicalFilePath();
    return !canonical.isEmpty() && canonical.startsWith(m_folder + QLatin1Char('/'));
}
