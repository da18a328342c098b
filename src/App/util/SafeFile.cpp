#include "util/SafeFile.h"

#include <QSaveFile>

namespace SafeFile {

bool write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode, QString* error)
{
    QSaveFile file(path);
    // Unbuffered: QSaveFile::commit() does not notice a failure of its final
    // buffer flush and would rename a cut-off file into place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered | mode)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace SafeFile
