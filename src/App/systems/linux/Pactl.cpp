#include "systems/linux/Pactl.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

namespace Pactl {

Result run(const QStringList& arguments, int timeoutMs)
{
    Result result;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    if (program.isEmpty())
        return result;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(timeoutMs))
        return result;
    result.started = true;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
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
