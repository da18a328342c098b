#pragma once

#include <QAudio>
#include <QBuffer>
#include <QObject>
#include <QTimer>

// The timer-paced reader of the developer's test files: every "*.pcm" in
// <appDir>/testdata, raw pipeline PCM, in the order the folder lists them.
// One process-wide index picks the file; it moves on when a file has been
// read to its end, so a restart after a whole file plays the next one and a
// restart after a stop replays the same.
class FileAudioInput : public QObject
{
    Q_OBJECT

public:
    explicit FileAudioInput(QObject* parent = nullptr);

    // The full path of the file at the index (reset to 0 past the listing);
    // "" with a warning when the folder has no test file.
    QString nextFileName();
    // Loads the next file whole (an unreadable or missing one gives nothing to
    // read), emits ActiveState and starts the timer.
    void start();
    // The next n bytes, fewer at the end. Reaching the end moves the index on,
    // emits IdleState and stops the timer.
    QByteArray read(qint64 n);
    void stop();
    void setNotifyInterval(int ms);
    void setBufferSize(int bytes);

    int notifyInterval() const { return m_interval; }
    // Tests: the process-wide index.
    static int fileIndex();
    static void setFileIndex(int index);

signals:
    void stateChanged(QAudio::State newState);
    void notify();

private:
    QBuffer m_buffer;
    QTimer* m_timer = nullptr;
    int m_interval = 100;
};
