#pragma once

#include "profiles/ProfileCache.h"

#include <QString>
#include <optional>
#include <pugixml.hpp>

// Where profile commands find their documents: paths the page names relative to the application
// directory, each read from disk once and then edited in the cache. The cache is keyed by the
// canonical path, so every spelling of one file shares one entry and a flush writes the real
// file, never a symlink in its place.
class ProfileStore {
public:
    ProfileStore(ProfileCache* cache, const QString& applicationDir);

    // The canonical absolute path of a page path: the application directory, "/", the page's
    // path, cleaned and with symlinks resolved. Nothing when the page's path climbs above the
    // application directory or its file lies outside it, through a symlink for instance.
    std::optional<QString> canonicalProfilePath(const QString& pagePath) const;
    // The cached text, read from the file on first use; nothing when the file cannot be read.
    std::optional<QString> load(const QString& canonicalPath);
    // Replaces the cached text with the serialised document and marks the path dirty.
    void store(const QString& canonicalPath, const pugi::xml_document& document);
    void storeText(const QString& canonicalPath, const QString& text);

    ProfileCache& cache() { return *m_cache; }

private:
    ProfileCache* m_cache;
    QString m_applicationDir;  // canonical
};
