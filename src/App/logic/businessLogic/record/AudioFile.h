#pragma once

#include <QIODevice>
#include <QString>

#include <functional>

class QFile;

// The QIODevice the device microphone records into: every block goes to the
// PCM cache file <appDir>/record/temp/<name>.pcm (raw, no header) and then to
// the data callback. A failed file costs the later WAV, never the live audio.
class AudioFile : public QIODevice
{
    Q_OBJECT

public:
    using DataCallback = std::function<void(const char* data, qint64 len)>;

    AudioFile();
    ~AudioFile() override;

    // Nothing changes when name equals the current file's full path; else the
    // current file is closed and released and <name>.pcm in the cache folder
    // becomes the file (not opened yet).
    void setFileName(QString name);
    void setDataCallback(DataCallback callback);
    // Opens this device write-only and the file write-only, emptied; without a
    // file it is named by a fresh UUID. Failures are logged (the device's also
    // shown) and the start goes on.
    void start();
    void stop();
    // The file's full path; "" without a file.
    QString fileName() const;

protected:
    qint64 readData(char* data, qint64 maxlen) override;
    // Writes the block to the file, then passes it to the callback; len
    // whatever the file did.
    qint64 writeData(const char* data, qint64 len) override;

private:
    void releaseFile();

    QFile* m_file = nullptr;
    DataCallback m_callback;
};
