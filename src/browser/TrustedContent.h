#pragma once

#include <QString>
#include <QUrl>

// Which documents are the program's own: files below one folder (the application directory),
// judged by their canonical location, symlinks resolved. Only these get the page bridge.
class TrustedContent {
public:
    // An empty or missing folder trusts nothing.
    explicit TrustedContent(const QString& folder);

    bool admits(const QUrl& url) const;
    bool admits(const QString& url) const { return admits(QUrl(url)); }
    // The folder as a file URL ending in "/": the prefix of every trusted address as a page sees
    // it; empty when nothing is trusted.
    QString rootUrl() const { return m_rootUrl; }
    QString folder() const { return m_folder; }

private:
    QString m_folder;
    QString m_rootUrl;
};
