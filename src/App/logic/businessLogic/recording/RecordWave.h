#pragma once

#include "QsLogLevel.h"

#include <QDateTime>
#include <QString>

// The end steps a finished recording shares with every kind of recording: its
// WAV file in the record folder's month folder, and the upload of that file to
// object storage.
class RecordWave
{
public:
    // Where the WAV of a recording that ends now goes:
    // <record folder>/<yyyy-MM>/<MAC without ":"><separator><yyyyMMddhhmmss>.wav.
    struct Target
    {
        QDateTime time;
        QString name;         // the file name alone
        QString relativePath; // "/yyyy-MM/" + name: the path below the record folder
        QString wavPath;      // the full path
    };

    // The month folder is made when missing.
    static Target target(QChar separator, const QDateTime& now = QDateTime::currentDateTime());

    // 16 kHz mono 16-bit WAV of the PCM file; seconds becomes the whole seconds
    // it holds. False, with the warning, when the conversion failed.
    static bool convert(const QString& pcmPath, const QString& wavPath, int* seconds);

    // Uploads the WAV under its name and gives the link; "" after any failure
    // (a missing or unreadable file, a failed upload), each logged at the
    // given level and sent as a statistics error event.
    static QString upload(const QString& name, const QString& wavPath, QsLogging::Level level);
};
