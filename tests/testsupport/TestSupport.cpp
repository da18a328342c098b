/*
 * Gives tests temporary folders, small file helpers, and scope objects that change process-wide
 * state and put it back. The file size limit and the stream capture both save the old state in the
 * constructor and restore it on destruction, so objects of the same kind must be nested, not
 * interleaved.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace TestSupport {

FileSizeLimit::FileSizeLimit(unsigned long long bytes)
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    m_savedCur = limit.rlim_cur;
    m_savedMax = limit.rlim_max;
    m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays, because an unprivileged process could
    // not raise it again in the destructor.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    limit.rlim_cur = static_cast<rlim_t>(m_savedCur);
    limit.rlim_max = static_cast<rlim_t>(m_savedMax);
    setrlimit(RLIMIT_FSIZE, &limit);
    // The old handler returns only after the limit is lifted, so SIGXFSZ stays ignored as long as
    // the limit holds.
    std::signal(SIGXFSZ, m_savedHandler);
}

TempAppDir::TempAppDir() : m_dir(QDir::tempPath() + QStringLiteral("/corvane-test-XXXXXX")) {}

QString TempAppDir::filePath(const QString& relative) const
{
    return relative.startsWith(QLatin1Char('/')) ? path() + relative : path() + QLatin1Char('/') + relative;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QStringList readLines(const QString& path)
{
    const QString text = QString::fromUtf8(readFile(path));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final newline ends the last line and starts no new one: "a\nb\n" splits into "a", "b" and
    // "", and the "" is dropped. An empty or unreadable file gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

namespace {

void flushStream(int fd)
{
    std::fflush(fd == STDERR_FILENO ? stderr : stdout);
}

} // namespace

StreamCapture::StreamCapture(int fd) : m_fd(fd)
{
    // Text still buffered from before the capture must reach the real stream, not the temporary
    // file.
    flushStream(m_fd);
    char name[] = "/tmp/corvane-capture-XXXXXX";
    m_tempFd = mkstemp(name);
    if (m_tempFd < 0)
        return;
    // The name goes at once; the file itself lives until its last descriptor is closed.
    unlink(name);
    m_savedFd = dup(m_fd);
    dup2(m_tempFd, m_fd);
}

StreamCapture::~StreamCapture()
{
    text();
}

// Ends the capture on the first call; later calls, and the destructor, return the stored text or
// do nothing more.
QByteArray StreamCapture::text()
{
    if (m_done || m_tempFd < 0)
        return m_text;
    flushStream(m_fd);
    dup2(m_savedFd, m_fd);
    close(m_savedFd);
    // The redirected stream shares this descriptor's offset, which stands at the end after
    // writing.
    lseek(m_tempFd, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = read(m_tempFd, buf, sizeof buf)) > 0)
        m_text.append(buf, static_cast<int>(n));
    close(m_tempFd);
    m_done = true;
    return m_text;
}

QString sourceDir()
{
    const QByteArray dir = qgetenv("CORVANE_TEST_SOURCE_DIR");
    return dir.isEmpty() ? QStringLiteral(".") : QString::fromLocal8Bit(dir);
}

quint16 closedPort()
{
    QTcpServer probe;
    // Port 0 lets the system choose a free port.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace TestSupport
