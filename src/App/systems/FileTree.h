#pragma once

#include <QString>

// Removing a folder tree, the part of it that depends on the operating system.
namespace FileTree {

// Removes the file, link or folder at `path` (no trailing separator) with
// everything below it. Links are removed as links at every depth and never
// followed, also when one replaces a folder while the walk runs. Entries the
// owner may not change are made writable first. The walk goes on past an
// entry it cannot remove and logs it ("can't remove : <path>"). True when
// nothing is left; a path that is not there counts as removed, any other
// failure to look at it does not.
bool removeTree(const QString& path);

} // namespace FileTree
