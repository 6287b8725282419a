#include "profiles/CanonicalPath.h"

#include <QDir>
#include <QFileInfo>

namespace CanonicalPath {

namespace {

// Enough for any sane chain of links; a loop runs out of it.
constexpr int kSymlinkHops = 40;

std::optional<QString> resolve(const QString& cleanPath, int* hopsLeft) {
    const QFileInfo info(cleanPath);
    if (info.exists()) {
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? std::nullopt : std::optional<QString>(canonical);
    }
    const QString parent = info.path();
    if (parent == cleanPath) {
        return cleanPath;
    }
    const std::optional<QString> folder = resolve(parent, hopsLeft);
    if (!folder) {
        return std::nullopt;
    }
    const QString leaf = QDir(*folder).filePath(info.fileName());
    // A link whose target does not exist yet: the file would be created at the target.
    const QFileInfo leafInfo(leaf);
    if (leafInfo.isSymLink()) {
        if (--*hopsLeft < 0) {
            return std::nullopt;
        }
        return resolve(QDir::cleanPath(leafInfo.symLinkTarget()), hopsLeft);
    }
    return leaf;
}

}  // namespace

bool climbsAbove(const QString& relativePath) {
    int depth = 0;
    for (const QStringView segment : QStringView(relativePath).split(QLatin1Char('/'))) {
        if (segment == QLatin1String("..")) {
            if (--depth < 0) {
                return true;
            }
        } else if (!segment.isEmpty() && segment != QLatin1String(".")) {
            ++depth;
        }
    }
    return false;
}

std::optional<QString> resolve(const QString& absolutePath) {
    int hopsLeft = kSymlinkHops;
    return resolve(QDir::cleanPath(absolutePath), &hopsLeft);
}

bool isWithin(const QString& path, const QString& folder) {
    if (path == folder) {
        return true;
    }
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

}  // namespace CanonicalPath
