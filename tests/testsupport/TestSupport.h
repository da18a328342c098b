#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace TestSupport {

// A fresh temporary application folder, removed with the object.
class TempAppDir
{
public:
    TempAppDir();
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& relative) const;

private:
    QTemporaryDir m_dir;
};

QByteArray readFile(const QString& path);
QStringList readLines(const QString& path);
bool writeFile(const QString& path, const QByteArray& bytes);

// Captures what the process writes to one of its standard streams (the file
// descriptor itself, so C stdio and Qt's writes are both caught) while the
// object lives, or until text() is called.
class StreamCapture
{
public:
    explicit StreamCapture(int fd);
    ~StreamCapture();
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;
    QByteArray text();

private:
    int m_fd;
    int m_savedFd = -1;
    int m_tempFd = -1;
    QByteArray m_text;
    bool m_done = false;
};

class StderrCapture : public StreamCapture
{
public:
    StderrCapture() : StreamCapture(2) {}
};

class StdoutCapture : public StreamCapture
{
public:
    StdoutCapture() : StreamCapture(1) {}
};

// Writes past this many bytes fail with EFBIG (also for root) while the object
// lives; SIGXFSZ is ignored meanwhile. The limit is process-wide.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(unsigned long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long m_savedCur = 0;
    unsigned long long m_savedMax = 0;
    void (*m_savedHandler)(int) = nullptr;
};

// The source tree, for fixtures under tests/.
QString sourceDir();

// A port on 127.0.0.1 that was free a moment ago and has nobody listening: a
// connection to it is refused.
quint16 closedPort();

} // namespace TestSupport
