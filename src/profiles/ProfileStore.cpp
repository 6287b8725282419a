/*
 * Maps page paths to canonical files under the data folder and moves profile texts between disk
 * and a ProfileCache. canonicalProfilePath checks and resolves a page path, and load, store and
 * storeText then take that canonical path, so cache entries and flushed writes are keyed on the
 * resolved file. Reads fill the cache without marking anything dirty. Both store methods make the
 * target folder first and queue the text for the cache's next flush.
 */
#include "profiles/ProfileStore.h"

#include "base/LogCategories.h"
#include "profiles/CanonicalPath.h"
#include "profiles/XmlDocument.h"
#include "profiles/XmlText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString canonicalFolder(const QString& folder) {
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    // When resolving gives nothing, the cleaned absolute path is kept as the folder.
    return CanonicalPath::resolve(absolute).value_or(absolute);
}

}  // namespace

ProfileStore::ProfileStore(ProfileCache* cache, const QString& applicationDir)
    : ProfileStore(cache, AppDataPaths(applicationDir, QString())) {}

ProfileStore::ProfileStore(ProfileCache* cache, const AppDataPaths& paths)
    : m_cache(cache),
      m_applicationDir(canonicalFolder(paths.applicationDir())),
      m_dataDir(canonicalFolder(paths.dataDir())) {}

std::optional<QString> ProfileStore::canonicalProfilePath(const QString& pagePath) const {
    // Checked on the raw text before anything is resolved; the isWithin check below catches what
    // only shows after resolving, such as a symlink pointing out of the folder.
    if (CanonicalPath::climbsAbove(pagePath)) {
        qCWarning(lcProfiles) << "refused profile path above the application directory" << pagePath;
        return std::nullopt;
    }
    const std::optional<QString> path =
        CanonicalPath::resolve(m_dataDir + QLatin1Char('/') + pagePath);
    if (!path || !CanonicalPath::isWithin(*path, m_dataDir)) {
        qCWarning(lcProfiles) << "refused profile path leading outside the application directory"
                              << pagePath << "to"
                              << path.value_or(QStringLiteral("a symlink loop"));
        return std::nullopt;
    }
    return path;
}

std::optional<QString> ProfileStore::load(const QString& canonicalPath) {
    if (m_cache->contains(canonicalPath)) {
        return m_cache->text(canonicalPath);
    }
    QString readPath = canonicalPath;
    // Only when the user's data is kept apart and the user has no copy yet. The text is still
    // cached under the user's path, so a later store and flush write the user's copy and leave the
    // installed file alone.
    if (m_dataDir != m_applicationDir && !QFileInfo::exists(canonicalPath)) {
        readPath = installedCounterpart(canonicalPath).value_or(canonicalPath);
    }
    QFile file(readPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcProfiles) << "cannot read profile" << canonicalPath << file.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        qCWarning(lcProfiles) << "cannot read profile" << canonicalPath << file.errorString();
        return std::nullopt;
    }
    const QString text = decodeXmlFileText(bytes);
    m_cache->remember(canonicalPath, text);
    return text;
}

void ProfileStore::store(const QString& canonicalPath, const pugi::xml_document& document) {
    prepareFolder(canonicalPath);
    m_cache->store(canonicalPath, XmlDocument::serializeDocument(document));
}

void ProfileStore::storeText(const QString& canonicalPath, const QString& text) {
    prepareFolder(canonicalPath);
    m_cache->store(canonicalPath, text);
}

std::optional<QString> ProfileStore::installedCounterpart(const QString& canonicalPath) const {
    if (!CanonicalPath::isWithin(canonicalPath, m_dataDir)) {
        return std::nullopt;
    }
    // For example, data folder D and path D/profiles/a.xml give profiles/a.xml, which is then
    // looked up as <application dir>/profiles/a.xml.
    const QString relative = QDir(m_dataDir).relativeFilePath(canonicalPath);
    const std::optional<QString> installed =
        CanonicalPath::resolve(m_applicationDir + QLatin1Char('/') + relative);
    if (!installed || !CanonicalPath::isWithin(*installed, m_applicationDir)) {
        qCWarning(lcProfiles) << "refused installed profile outside the application directory"
                              << relative;
        return std::nullopt;
    }
    return installed;
}

void ProfileStore::prepareFolder(const QString& canonicalPath) const {
    // The user's copy of an installed document may be the first file in its folder; a folder
    // that cannot be made shows as the write failure of the next flush.
    if (m_dataDir != m_applicationDir) {
        const QString folder = QFileInfo(canonicalPath).path();
        if (!QDir().mkpath(folder)) {
            qCWarning(lcProfiles) << "cannot create profile folder" << folder;
        }
    }
}
