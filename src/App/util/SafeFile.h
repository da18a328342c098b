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

} // namespace SafeFile
