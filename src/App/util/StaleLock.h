#pragma once

#include <QString>

// Lock files in Qt's format (QLockFile, QSettings' "<file>.lock"): the holder's
// process id on the first line. A process killed between creating the lock and
// writing its id leaves an empty lock, which Qt takes for a live one until it is
// 30 s old, holding every writer of the file that long.
namespace StaleLock {

// Removes the lock at `lockPath` unless a running process of this program holds
// it. A lock without an id yet is given up to `settleMs` to get one (its writer
// may be writing it right now) and is taken as dead when it is older than that.
// Returns true when no lock is left (none was there, or the dead one went).
bool clearIfDead(const QString& lockPath, int settleMs = 1000);

} // namespace StaleLock
