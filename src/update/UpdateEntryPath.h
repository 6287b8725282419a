#pragma once

#include <QString>

// Where a package entry goes below the unpack folder: its path with the first component (the
// package's root name) dropped. Empty when that would leave the folder or name no file: nothing
// left after the root, an absolute path (stored or after the root), a backslash, or an empty, "."
// or ".." component.
QString entryPathBelowRoot(const QString& storedPath);
