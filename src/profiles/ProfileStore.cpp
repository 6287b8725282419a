#include "profiles/ProfileStore.h"

#include "profiles/CanonicalPath.h"
#include "profiles/ProfilesLog.h"
#include "profiles/XmlDocument.h"
#include "profiles/XmlText.h"

#include <QDir>
#include <QFile>

namespace {

QString canonicalFolder(const QString& folder) {
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    return CanonicalPath::resolve(absolute).value_or(absolute);
}

}  // namespace

ProfileStore::ProfileStore(ProfileCache* cache, const QString& applicationDir)
    : m_cache(cache), m_applicationDir(canonicalFolder(applicationDir)) {}

std::optional<QString> ProfileStore::canonicalProfilePath(const QString& pagePath) const {
    if (CanonicalPath::climbsAbove(pagePath)) {
        qCWarning(lcProfiles) << "refused profile path above the application directory" << pagePath;
        return std::nullopt;
    }
    const std::optional<QString> path =
        CanonicalPath::resolve(m_applicationDir + QLatin1Char('/') + pagePath);
    if (!path || !CanonicalPath::isWithin(*path, m_applicationDir)) {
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
    QFile file(canonicalPath);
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
    m_cache->store(canonicalPath, XmlDocument::serializeDocument(document));
}

void ProfileStore::storeText(const QString& canonicalPath, const QString& text) {
    m_cache->store(canonicalPath, text);
}
