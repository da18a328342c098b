// Listening sockets from the kernel's tables /proc/net/tcp and /proc/net/tcp6,
// reported one per line in the layout of iproute2's ss:
// "LISTEN 0 0 127.0.0.1:6001 0.0.0.0:*". No program is started.
#include "systems/PortQuery.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>

#include <cstring>

namespace PortQuery {

namespace {

const char kListenState[] = "0A";

// The kernel prints each 32-bit word of the address as the number its
// network-order bytes make in this machine's order.
QString address(const QString& hex)
{
    bool ok = false;
    if (hex.size() == 8) {
        const quint32 word = hex.toUInt(&ok, 16);
        uchar bytes[4];
        std::memcpy(bytes, &word, sizeof word);
        return ok ? QHostAddress(qFromBigEndian<quint32>(bytes)).toString() : QString();
    }
    if (hex.size() != 32)
        return QString();
    Q_IPV6ADDR bytes;
    for (int w = 0; w < 4; ++w) {
        const quint32 word = hex.mid(w * 8, 8).toUInt(&ok, 16);
        if (!ok)
            return QString();
        std::memcpy(bytes.c + w * 4, &word, sizeof word);
    }
    return QLatin1Char('[') + QHostAddress(bytes).toString() + QLatin1Char(']');
}

// "ADDR:PORT" in hex as the kernel writes it, as "address:port".
QString endpoint(const QString& field, bool* ok, int* port)
{
    const int colon = field.indexOf(QLatin1Char(':'));
    *port = field.mid(colon + 1).toInt(ok, 16);
    const QString host = address(field.left(colon));
    *ok = *ok && colon > 0 && !host.isEmpty();
    return host + QLatin1Char(':') + QString::number(*port);
}

void appendListeners(const QString& table, int port, QStringList& lines)
{
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    file.readLine(); // the column names
    while (!file.atEnd()) {
        // sl, local address, remote address, state, tx_queue:rx_queue, ...
        const QStringList columns =
            QString::fromLatin1(file.readLine()).trimmed().split(blanks, Qt::SkipEmptyParts);
        if (columns.size() < 5 || columns.at(3) != QLatin1String(kListenState))
            continue;
        bool ok = false;
        int localPort = 0;
        const QString local = endpoint(columns.at(1), &ok, &localPort);
        if (!ok || localPort != port)
            continue;
        int remotePort = 0;
        QString remote = endpoint(columns.at(2), &ok, &remotePort);
        remote = remote.left(remote.lastIndexOf(QLatin1Char(':')));
        const QStringList queues = columns.at(4).split(QLatin1Char(':'));
        lines << QStringLiteral("LISTEN %1 %2 %3 %4:*")
                     .arg(queues.value(1).toInt(nullptr, 16))
                     .arg(queues.value(0).toInt(nullptr, 16))
                     .arg(local, remote);
    }
}

} // namespace

QString listeners(int port, int timeoutMs)
{
    Q_UNUSED(timeoutMs); // the tables are read at once
    QStringList lines;
    appendListeners(QStringLiteral("/proc/net/tcp"), port, lines);
    appendListeners(QStringLiteral("/proc/net/tcp6"), port, lines);
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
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
