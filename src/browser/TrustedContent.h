#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Which documents are the program's own: files below its folders (the application directory, and
// the user's copy of the page where the installation is read-only), judged by their canonical
// location, symlinks resolved. Only these get the page bridge.
class TrustedContent {
public:
    // An empty or missing folder trusts nothing.
    explicit TrustedContent(const QString& folder);
    explicit TrustedContent(const QStringList& folders);

    bool admits(const QUrl& url) const;
    bool admits(const QString& url) const { return admits(QUrl(url)); }
    // The first folder as a file URL ending in "/": the prefix of every trusted address in it as a
    // page sees it; empty when it trusts nothing.
    QString rootUrl() const { return m_rootUrls.value(0); }
    // The same for every trusted folder.
    QStringList rootUrls() const { return m_rootUrls; }
    QString folder() const { return m_folders.value(0); }

private:
    QStringList m_folders;  // canonical, each existing when the object was made
    QStringList m_rootUrls;
};
