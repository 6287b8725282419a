#pragma once

#include <QString>
#include <optional>

// Paths reduced to the one spelling of the file they name, so that every spelling of a file
// meets the same cache entry and the same containment check.
namespace CanonicalPath {

// True when following the path's segments from its folder goes above that folder at some step
// ("..", "a/../..", "../here/p.xml"), whether or not it comes back.
bool climbsAbove(const QString& relativePath);

// The location an absolute path names with "." and ".." segments and doubled slashes removed and
// every symlink followed. A part that does not exist yet keeps its name below the resolved part
// before it. Nothing when symlinks loop.
std::optional<QString> resolve(const QString& absolutePath);

// True when path is folder itself or lies below it; both must be resolved already.
bool isWithin(const QString& path, const QString& folder);

}  // namespace CanonicalPath
