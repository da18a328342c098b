// Listening sockets through iproute2's ss: "LISTEN 0 511 127.0.0.1:6001 0.0.0.0:*".
#include "systems/PortQuery.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

namespace PortQuery {

QString listeners(int port, int timeoutMs)
{
    QProcess ss;
    ss.start(QStringLiteral("ss"), {QStringLiteral("-H"), QStringLiteral("-l"), QStringLiteral("-t"),
                                    QStringLiteral("-n"), QStringLiteral("sport = :%1").arg(port)});
    if (!ss.waitForStarted(timeoutMs))
        return QString();
    ss.waitForFinished(timeoutMs);
    const QString report = QString::fromUtf8(ss.readAllStandardOutput());
    if (ss.state() != QProcess::NotRunning) {
        ss.kill();
        ss.waitForFinished();
    }
    return report;
}

bool listensOn(const QString& report, int port)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString suffix = QLatin1Char(':') + QString::number(port);
    for (const QString& line : report.split(QLatin1Char('\n'))) {
        // State, Recv-Q, Send-Q, local address:port, peer address:port.
        const QStringList columns = line.trimmed().split(blanks, Qt::SkipEmptyParts);
        if (columns.size() >= 4 && columns.at(0) == QLatin1String("LISTEN") && columns.at(3).endsWith(suffix))
            return true;
    }
    return false;
}

} // namespace PortQuery
