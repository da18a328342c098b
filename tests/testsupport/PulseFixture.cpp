/*
 * Runs a private PulseAudio daemon with a null sink in a temporary folder and points PULSE_SERVER
 * of this process at its socket, so the tools started later inherit it. The daemon detaches from
 * its starter and is therefore followed by the number in its pid file, not by a QProcess. Tones,
 * socket and pid file share the folder. Stopping goes in reverse: player and recorder, daemon,
 * environment, folder.
 */
#include "PulseFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace TestSupport {

namespace {

// A unix socket path holds at most 107 bytes; "/native" follows the folder.
constexpr int MaxFolderLength = 96;

// Prefers the user's runtime folder and falls back to the temp folder when that is unset, too long
// or not writable. The pattern has 13 characters, so "/run/user/1000" gives 27, well under 96,
// while a runtime path above 83 is passed over.
std::unique_ptr<QTemporaryDir> makeRuntimeDir()
{
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    const QString pattern = QStringLiteral("/pulse-XXXXXX");
    if (!runtime.isEmpty() && runtime.size() + pattern.size() <= MaxFolderLength) {
        QDir().mkpath(runtime);
        auto dir = std::make_unique<QTemporaryDir>(runtime + pattern);
        if (dir->isValid())
            return dir;
    }
    return std::make_unique<QTemporaryDir>(QDir::tempPath() + pattern);
}

// A daemon that is gone or a zombie left to its new parent counts as ended.
bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The state letter follows the process name, which stands in parentheses and may itself hold
    // spaces or ")", hence the search from the end. In "4242 (pulseaudio) S 1" the letter is two
    // places after the ")".
    const int close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

// Polls every 20 ms, since the detached daemon is no child process that could be waited for.
bool waitForEnd(qint64 pid, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (processAlive(pid)) {
        if (timer.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Tries SIGTERM first, so the tool can finish its work, and SIGKILL after 3 seconds. The pointer
// is null afterwards, and a null one is accepted.
void endProcess(std::unique_ptr<QProcess>& process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
    process.reset();
}

} // namespace

PulseFixture::PulseFixture() = default;

PulseFixture::~PulseFixture()
{
    stop();
}

QString PulseFixture::runtimePath() const
{
    return m_dir ? m_dir->path() : QString();
}

bool PulseFixture::start()
{
    // A second call keeps the running daemon and its folder.
    if (isRunning())
        return true;
    const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (pulseaudio.isEmpty()) {
        m_error = QStringLiteral("pulseaudio is not installed");
        return false;
    }
    m_dir = makeRuntimeDir();
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no runtime folder: ") + m_dir->errorString();
        return false;
    }

    QProcess daemon;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited PULSE_SERVER would name some other server. PULSE_RUNTIME_PATH puts the socket
    // and the pid file into the folder, where they are looked for below.
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir->path());
    daemon.setProcessEnvironment(env);
    // Merged so that the error text below includes what the daemon wrote to stderr. Of the
    // options, -n skips the default startup script, leaving just the two modules loaded here, and
    // the idle time of -1 keeps the daemon alive without clients.
    daemon.setProcessChannelMode(QProcess::MergedChannels);
    // -D returns once the daemon is ready (or failed).
    daemon.start(pulseaudio,
                 {QStringLiteral("-D"), QStringLiteral("-n"), QStringLiteral("--exit-idle-time=-1"),
                  QStringLiteral("--load=module-null-sink sink_name=%1").arg(SinkName),
                  QStringLiteral("--load=module-native-protocol-unix")});
    if (!daemon.waitForFinished(20000) || daemon.exitCode() != 0) {
        m_error = QStringLiteral("pulseaudio did not start: ") + QString::fromLocal8Bit(daemon.readAll());
        daemon.kill();
        return false;
    }
    QFile pidFile(m_dir->path() + QStringLiteral("/pid"));
    if (pidFile.open(QIODevice::ReadOnly))
        m_pid = pidFile.readAll().trimmed().toLongLong();
    // Text that is not a number converts to 0 and counts as no pid.
    if (m_pid <= 0) {
        m_error = QStringLiteral("pulseaudio wrote no pid file");
        return false;
    }

    // Saved only once the pid is known, because stop() restores the variable only when there is a
    // pid. An earlier failure leaves the environment untouched.
    m_hadServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    m_savedServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", ("unix:" + m_dir->path() + QStringLiteral("/native")).toLocal8Bit());
    // Asks up to 100 times with pauses of 50 ms, so a daemon that refuses at once gets about 5
    // seconds.
    for (int i = 0; i < 100; ++i) {
        if (pactl({QStringLiteral("info")}) == 0)
            return true;
        QThread::msleep(50);
    }
    m_error = QStringLiteral("pulseaudio does not answer");
    // Ends the daemon and puts PULSE_SERVER back, so a failed start leaves neither behind.
    stop();
    return false;
}

void PulseFixture::stop()
{
    // The clients go first, while their server still answers.
    endProcess(m_player);
    endProcess(m_recorder);
    // The check makes repeated calls harmless and matters for kill() too: pid 0 would signal the
    // whole process group of the test.
    if (m_pid > 0) {
        ::kill(static_cast<pid_t>(m_pid), SIGTERM);
        if (!waitForEnd(m_pid, 5000)) {
            ::kill(static_cast<pid_t>(m_pid), SIGKILL);
            waitForEnd(m_pid, 2000);
        }
        m_pid = 0;
        restoreEnvironment();
    }
    // Deletes the folder last, as the daemon uses the socket in it until it ends.
    m_dir.reset();
}

void PulseFixture::restoreEnvironment()
{
    // The flag tells a variable that was set but empty from one that was not set.
    if (m_hadServer)
        qputenv("PULSE_SERVER", m_savedServer);
    else
        qunsetenv("PULSE_SERVER");
}

// Writes a 16-bit mono file into the runtime folder, so it vanishes with stop(). 0.5 seconds at a
// rate of 16000 make 8000 samples. The result is empty before start() or when sox fails.
QString PulseFixture::makeTone(const QString& name, double seconds, int frequency, int rate)
{
    if (!m_dir)
        return QString();
    const QString path = m_dir->path() + QLatin1Char('/') + name + QStringLiteral(".wav");
    QStringList args{QStringLiteral("-n"),
                     QStringLiteral("-r"),
                     QString::number(rate),
                     QStringLiteral("-c"),
                     QStringLiteral("1"),
                     QStringLiteral("-b"),
                     QStringLiteral("16"),
                     QStringLiteral("-e"),
                     QStringLiteral("signed-integer"),
                     path,
                     QStringLiteral("synth"),
                     QString::number(seconds)};
    // A frequency of 0 or less gives silence of the same length.
    if (frequency > 0)
        args << QStringLiteral("sine") << QString::number(frequency) << QStringLiteral("vol")
             << QStringLiteral("0.5");
    else
        args << QStringLiteral("sine") << QStringLiteral("0") << QStringLiteral("vol") << QStringLiteral("0");
    return QProcess::execute(QStringLiteral("sox"), args) == 0 ? path : QString();
}

bool PulseFixture::play(const QString& file, bool wait)
{
    // One player at a time: a sound still playing is cut off.
    endProcess(m_player);
    m_player = std::make_unique<QProcess>();
    m_player->start(QStringLiteral("paplay"), {QStringLiteral("-d"), QString::fromLatin1(SinkName), file});
    if (!m_player->waitForStarted(5000))
        return false;
    // The process stays in m_player, so the next play() or stop() can end it.
    if (!wait)
        return true;
    const bool done = m_player->waitForFinished(60000) && m_player->exitCode() == 0;
    // Destroying the QProcess also kills a player that ran past the 60 seconds.
    m_player.reset();
    return done;
}

// Writes bare samples without a header: one second at a rate of 16000 is 32000 bytes. True means
// that the process has started, not that the first samples are in the file.
bool PulseFixture::startRecording(const QString& rawFile, int rate)
{
    endProcess(m_recorder);
    m_recorder = std::make_unique<QProcess>();
    m_recorder->start(QStringLiteral("parecord"),
                      {QStringLiteral("-d"), QString::fromLatin1(MonitorName), QStringLiteral("--raw"),
                       QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                       QStringLiteral("--latency-msec=20"), QStringLiteral("--rate=%1").arg(rate), rawFile});
    return m_recorder->waitForStarted(5000);
}

void PulseFixture::stopRecording()
{
    // Returns after the recorder has exited, so the file no longer grows.
    endProcess(m_recorder);
}

// Gives the exit code of pactl, or -1 when it could not start, crashed or took over 10 seconds.
// Its normal output is dropped, while its errors show up in the test's own stderr.
int PulseFixture::pactl(const QStringList& arguments) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace TestSupport
