#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>

class QTcpSocket;

namespace TestSupport {

// One request the proxy received.
struct ProxyRecordedRequest
{
    QByteArray method;
    QByteArray target; // "host:port" of a CONNECT
    QList<QPair<QByteArray, QByteArray>> headers;
};

// A small HTTP proxy on 127.0.0.1 that speaks CONNECT only: it records each
// request, opens the tunnel to the named host and port, answers "200
// Connection established" and then copies bytes both ways until either side
// closes. Any other method gets 405; a target it cannot reach gets 502; with
// refuseWith set every CONNECT gets that status instead. Runs in the thread
// that created it.
class LoopbackConnectProxy : public QObject
{
    Q_OBJECT

public:
    explicit LoopbackConnectProxy(QObject* parent = nullptr);
    ~LoopbackConnectProxy() override;

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    // "127.0.0.1:<port>", the form of the proxy setting.
    QString hostAndPort() const;

    void refuseWith(int status) { m_refuseStatus = status; }

    QList<ProxyRecordedRequest> requests() const { return m_requests; }
    // Tunnels that were opened, and bytes copied through all of them.
    int tunnelCount() const { return m_tunnels; }
    qint64 bytesRelayed() const { return m_relayed; }

private:
    void onConnection();
    void onClientData(QTcpSocket* client);
    void openTunnel(QTcpSocket* client, const QByteArray& target, const QByteArray& rest);

    QTcpServer m_server;
    QList<ProxyRecordedRequest> m_requests;
    int m_refuseStatus = 0;
    int m_tunnels = 0;
    qint64 m_relayed = 0;
};

} // namespace TestSupport
