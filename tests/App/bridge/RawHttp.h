#pragma once

// A plain HTTP/1.1 client for the REST tests: sends the request bytes as
// given (so a test can send any Host, Origin or method) and reads the answer
// until the server closes. The exchange runs on a thread of its own, so the
// main thread, where the server's handlers run, keeps serving meanwhile.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QTcpSocket>
#include <QTest>

#include <future>

namespace BridgeTest {

struct HttpAnswer
{
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray raw;

    QByteArray header(const QByteArray& name) const
    {
        for (const auto& h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return QByteArray();
    }
    QList<QByteArray> headerNames() const
    {
        QList<QByteArray> names;
        for (const auto& h : headers)
            names << h.first;
        return names;
    }
};

inline HttpAnswer parseAnswer(const QByteArray& raw)
{
    HttpAnswer answer;
    answer.raw = raw;
    const int end = raw.indexOf("\r\n\r\n");
    if (end < 0)
        return answer;
    const QList<QByteArray> lines = raw.left(end).split('\n');
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    answer.status = statusLine.size() > 1 ? statusLine.at(1).toInt() : 0;
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0)
            answer.headers.append({lines.at(i).left(colon), lines.at(i).mid(colon + 1).trimmed()});
    }
    answer.body = raw.mid(end + 4);
    return answer;
}

// Blocking; for any thread but the main one.
inline HttpAnswer exchangeBlocking(int port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!socket.waitForConnected(5000))
        return HttpAnswer();
    socket.write(request);
    QByteArray raw;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(60000))
        raw += socket.readAll();
    raw += socket.readAll();
    return parseAnswer(raw);
}

inline std::future<HttpAnswer> exchangeLater(int port, const QByteArray& request)
{
    return std::async(std::launch::async, [port, request] { return exchangeBlocking(port, request); });
}

// Keeps the main thread's events going until the answer is in.
inline HttpAnswer exchange(int port, const QByteArray& request)
{
    std::future<HttpAnswer> pending = exchangeLater(port, request);
    (void)QTest::qWaitFor(
        [&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 90000);
    return pending.get();
}

// "<method> <target> HTTP/1.1" with Host 127.0.0.1:<port> unless the extra
// header lines (each ending in \r\n) bring their own Host.
inline QByteArray requestText(const QByteArray& method, const QByteArray& target, int port,
                              const QByteArray& extra = QByteArray())
{
    QByteArray text = method + ' ' + target + " HTTP/1.1\r\n";
    if (!extra.toLower().startsWith("host:") && !extra.toLower().contains("\nhost:"))
        text += "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    return text + extra + "\r\n";
}

} // namespace BridgeTest
