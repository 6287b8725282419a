#pragma once

#include "base/AppDataPaths.h"
#include "profiles/ProfileCache.h"

#include <QString>
#include <optional>
#include <pugixml.hpp>

// Where profile commands find their documents: paths the page names relative to the application
// directory, each read from disk once and then edited in the cache. The cache is keyed by the
// canonical path, so every spelling of one file shares one entry and a flush writes the real
// file, never a symlink in its place.
//
// When the user's data is kept apart from a read-only installation, a page path names the user's
// copy below the user's data folder: edits are written there, and a document the user has no copy
// of yet is read from the installed file of the same name.
class ProfileStore {
public:
    ProfileStore(ProfileCache* cache, const QString& applicationDir);
    ProfileStore(ProfileCache* cache, const AppDataPaths& paths);

    // The canonical absolute path of a page path: the data folder (the application directory
    // unless the user's data is kept apart), "/", the page's path, cleaned and with symlinks
    // resolved. Nothing when the page's path climbs above that folder or its file lies outside
    // it, through a symlink for instance.
    std::optional<QString> canonicalProfilePath(const QString& pagePath) const;
    // The cached text, read from the file on first use (from the installed file while the user
    // has no copy); nothing when the file cannot be read.
    std::optional<QString> load(const QString& canonicalPath);
    // Replaces the cached text with the serialised document and marks the path dirty.
    void store(const QString& canonicalPath, const pugi::xml_document& document);
    void storeText(const QString& canonicalPath, const QString& text);

    ProfileCache& cache() { return *m_cache; }

private:
    // The installed file a path in the user's data folder stands for; nothing when there is
    // none or it would lie outside the application directory.
    std::optional<QString> installedCounterpart(const QString& canonicalPath) const;
    // Makes the folder of a path the user's data folder will receive.
    void prepareFolder(const QString& canonicalPath) const;

    ProfileCache* m_cache;
    QString m_applicationDir;  // canonical
    QString m_dataDir;         // canonical; the application directory unless kept apart
};
