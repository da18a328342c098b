/*
 * An HTTP proxy on the loopback address that serves only CONNECT, records each request head and
 * carries bytes between client and target. Client data is left in the socket until the head is
 * complete; the request is then refused or handed to openTunnel(), which joins both sockets once
 * the target answers. All steps run on Qt signals, so the thread needs a running event loop.
 */
#include "LoopbackConnectProxy.h"

#include <QPointer>
#include <QTcpSocket>

namespace TestSupport {

namespace {

// disconnectFromHost() sends what is still buffered before it closes, so the client gets the whole
// reply.
void refuse(QTcpSocket* client, int status, const QByteArray& reason)
{
    client->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    client->disconnectFromHost();
}

} // namespace

LoopbackConnectProxy::LoopbackConnectProxy(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackConnectProxy::onConnection);
}

LoopbackConnectProxy::~LoopbackConnectProxy()
{
    // Tunnel sockets are children of the server's sockets or of this object.
    m_server.close();
}

bool LoopbackConnectProxy::listen()
{
    // Port 0 lets the system choose a free port, so hostAndPort() is of use only after this.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString LoopbackConnectProxy::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

void LoopbackConnectProxy::onConnection()
{
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        client->setParent(this);
        connect(client, &QTcpSocket::readyRead, this, [this, client] { onClientData(client); });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    }
}

void LoopbackConnectProxy::onClientData(QTcpSocket* client)
{
    // Peeking leaves an incomplete head in the buffer, to be looked at again with the next bytes.
    const QByteArray head = client->peek(client->bytesAvailable());
    const int end = head.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    // Later bytes belong to the tunnel and must not be parsed as another head. The deleteLater
    // connection stays, as its receiver is the client itself.
    client->disconnect(this);
    // For "CONNECT h:443 HTTP/1.1" end is 22, so 26 bytes go, blank line included.
    client->read(end + 4);

    ProxyRecordedRequest request;
    const QList<QByteArray> lines = head.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        // The first colon splits, so "Host: h:443" gives "Host" and "h:443".
        const int colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    m_requests.append(request);

    if (request.method != "CONNECT") {
        refuse(client, 405, "Method Not Allowed");
        return;
    }
    if (m_refuseStatus > 0) {
        refuse(client, m_refuseStatus, "Refused");
        return;
    }
    openTunnel(client, request.target, client->readAll());
}

void LoopbackConnectProxy::openTunnel(QTcpSocket* client, const QByteArray& target, const QByteArray& rest)
{
    const int colon = target.lastIndexOf(':');
    // As a child of the client, the upstream socket is deleted with it.
    auto* upstream = new QTcpSocket(client);
    QPointer<QTcpSocket> guard(client);
    connect(upstream, &QTcpSocket::connected, this, [this, client, upstream, rest] {
        ++m_tunnels;
        client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        if (!rest.isEmpty())
            upstream->write(rest);
        auto pipe = [this](QTcpSocket* from, QTcpSocket* to) {
            const QByteArray bytes = from->readAll();
            m_relayed += bytes.size();
            to->write(bytes);
        };
        connect(client, &QTcpSocket::readyRead, this, [pipe, client, upstream] { pipe(client, upstream); });
        connect(upstream, &QTcpSocket::readyRead, this, [pipe, client, upstream] { pipe(upstream, client); });
        connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
        connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        // Bytes that came while the target was connecting raised readyRead with no slot attached;
        // they are sent now, after rest, to keep their order.
        if (client->bytesAvailable() > 0)
            pipe(client, upstream);
    });
    connect(upstream, &QAbstractSocket::errorOccurred, this, [guard, upstream] {
        // Only a target that fails before the tunnel stands gets a 502; later, HTTP text would end
        // up among the tunnelled bytes.
        if (guard && upstream->state() != QAbstractSocket::ConnectedState &&
            guard->state() == QAbstractSocket::ConnectedState)
            refuse(guard, 502, "Bad Gateway");
    });
    upstream->connectToHost(QString::fromLatin1(target.left(colon)), target.mid(colon + 1).toUShort());
}

} // namespace TestSupport
