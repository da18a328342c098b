/*
 * Runs the pactl command and turns its text answers into numbers. A Check fixes the server's
 * address and a time limit when it is made, and each run starts one process that spends from this
 * limit. A run that takes too long is killed, uses up its Check and notes the server in globals
 * under a mutex, so that new checks of that server begin already expired. The parse functions need
 * no server and work on output text alone.
 */
#include "systems/linux/Pactl.h"

#include <mutex>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

namespace Pactl {

namespace {

// The server a pactl run talks to, as its environment names it.
QString serverAddress()
{
    // These variables steer which server pactl reaches. When one changes, the text differs and a
    // stall noted for the former server no longer applies.
    return QString::fromLocal8Bit(qgetenv("PULSE_SERVER")) + QLatin1Char('|') +
           QString::fromLocal8Bit(qgetenv("PULSE_RUNTIME_PATH")) + QLatin1Char('|') +
           QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
}

// The last server that did not answer in time, and when (monotonic clock).
std::mutex g_stallMutex;
QString g_stalledServer;
qint64 g_stalledAt = 0;

void recordStall(const QString& server)
{
    std::lock_guard<std::mutex> lock(g_stallMutex);
    g_stalledServer = server;
    g_stalledAt = QDeadlineTimer::current().deadline();
}

bool stalledRecently(const QString& server)
{
    std::lock_guard<std::mutex> lock(g_stallMutex);
    // With a stall noted at 10000 ms, a check made at 12500 gives up at once, and one made at
    // 13000 asks the server again.
    return !g_stalledServer.isNull() && g_stalledServer == server &&
           QDeadlineTimer::current().deadline() - g_stalledAt < CheckMs;
}

} // namespace

Check::Check() : m_server(serverAddress()), m_deadline(CheckMs)
{
    if (stalledRecently(m_server))
        m_deadline = QDeadlineTimer(0);
}

Result Check::run(const QStringList& arguments)
{
    Result result;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    // Tested before the deadline, so a machine without pactl reports started as false even when
    // the time is used up.
    if (program.isEmpty())
        return result;
    if (m_deadline.hasExpired()) {
        result.started = true;
        result.timedOut = true;
        return result;
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(int(qMax<qint64>(1, m_deadline.remainingTime()))))
        return result;
    result.started = true;
    if (!process.waitForFinished(int(qMax<qint64>(1, m_deadline.remainingTime())))) {
        process.kill();
        // Up to a second more goes to collecting the killed process, on top of the shared limit.
        process.waitForFinished(1000);
        result.timedOut = true;
        recordStall(m_server);
        m_deadline = QDeadlineTimer(0);
        return result;
    }
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    return result;
}

int parseMute(const QString& output)
{
    static const QRegularExpression re(QStringLiteral("^\\s*Mute:\\s*(yes|no)\\b"),
                                       QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = re.match(output);
    if (!m.hasMatch())
        return -1;
    return m.captured(1) == QLatin1String("yes") ? 1 : 0;
}

double parseVolume(const QString& output)
{
    static const QRegularExpression line(QStringLiteral("^\\s*Volume:(.*)$"),
                                         QRegularExpression::MultilineOption);
    // From "front-left: 32768 / 50% / ..., front-right: 65536 / 100% / ..." this takes 32768 and
    // 65536, giving 0.5 and 1.0, of which 1.0 is returned.
    static const QRegularExpression channel(QStringLiteral("[\\w-]+:\\s*(\\d+)\\s*/"));
    const QRegularExpressionMatch m = line.match(output);
    if (!m.hasMatch())
        return -1.0;
    double loudest = -1.0;
    auto it = channel.globalMatch(m.captured(1));
    while (it.hasNext()) {
        const double v = it.next().captured(1).toDouble() / 65536.0;
        loudest = qMax(loudest, v);
    }
    return loudest;
}

} // namespace Pactl
