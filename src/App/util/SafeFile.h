#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace SafeFile {

// Writes the whole file next to the target and renames it into place only when
// every byte made it, so a failed write or a full disk never leaves a cut-off
// file behind and the old one stays as it was. `mode` may add QIODevice::Text
// (the platform's text mode: LF stays LF on Linux, becomes CR LF on Windows).
// On failure returns false and, when given, sets *error to the reason.
bool write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::NotOpen,
           QString* error = nullptr);

// A write cut short at its last step (the process killed just before the rename)
// leaves its file under the target's name plus "." and six letters. Returns the
// target's name for such a leftover's file name, else an empty text.
QString leftoverTarget(const QString& fileName);

// Removes the leftovers of `dir` whose target name `isTarget` accepts, each with a
// log line; returns how many went.
int removeLeftovers(const QString& dir, bool (*isTarget)(const QString& targetName));

} // namespace SafeFile
