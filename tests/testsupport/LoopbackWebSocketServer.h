#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QWebSocketServer>

#include <functional>

class QTcpSocket;
class QWebSocket;

namespace TestSupport {

class TestCertificate;

// One message as the server received it.
struct WsFrame
{
    bool binary = false;
    QByteArray data; // a text message as UTF-8

    QString text() const { return QString::fromUtf8(data); }
    // The text message read as a JSON object (empty when it is none).
    QJsonObject json() const;
};

// One client connection, from its opening handshake to its close.
struct WsConnectionRecord
{
    QByteArray requestTarget;                     // as sent: path and query, still encoded
    QList<QPair<QByteArray, QByteArray>> headers; // of the opening handshake, in order
    QList<WsFrame> frames;
    bool open = false;           // handshake done, not closed yet
    bool closed = false;         // the connection ended
    bool closedByServer = false; // the script or the test closed it
    // The close code: the client's close frame, or the server's when it closed
    // first; -1 while open or when the connection ended without a close frame.
    int closeCode = -1;
    QString closeReason;

    // Last value of the header, name compared without letter case; empty when absent.
    QByteArray header(const QByteArray& name) const;
    // The decoded path and each raw "name=value" piece of the query, split at "&"
    // and the first "=" only: nothing is decoded.
    QString path() const;
    QList<QPair<QByteArray, QByteArray>> rawQuery() const;
    QByteArray rawQueryValue(const QByteArray& name) const;
};

// What the script answers to one received message.
struct WsAnswer
{
    QStringList texts;  // text messages sent back, in order
    int closeCode = -1; // >= 0: then the server closes with this code
    bool abort = false; // then the server drops the connection without a close frame

    static WsAnswer none() { return WsAnswer(); }
    static WsAnswer text(const QString& text);
    static WsAnswer close(int code = 1000);
};

// A websocket server on 127.0.0.1 for tests, plain ("ws") or under TLS ("wss"):
// records the raw request target and headers of each opening handshake, every
// message and the close code, and answers each message from a script. The raw
// target is read off the TCP stream before QWebSocketServer takes the socket.
// It runs in the thread that created it, so a client in the same thread is
// served while the test waits in an event loop (waitFor, QTRY_*, QSignalSpy::wait).
class LoopbackWebSocketServer : public QObject
{
    Q_OBJECT

public:
    // Connection index and the message just recorded.
    using Script = std::function<WsAnswer(int connection, const WsFrame& frame)>;

    explicit LoopbackWebSocketServer(QObject* parent = nullptr);
    ~LoopbackWebSocketServer() override;

    bool listen();
    // TLS under the certificate and its key; clients see handshake errors
    // unless they trust it (TrustScope).
    bool listenTls(const TestCertificate& certificate);
    quint16 port() const;
    // "ws://127.0.0.1:<port>" + path, or "wss://..." under TLS.
    QString url(const QString& path = QString()) const;

    void setScript(Script script) { m_script = std::move(script); }

    QList<WsConnectionRecord> connections() const { return m_records; }
    WsConnectionRecord connection(int index) const { return m_records.value(index); }
    int connectionCount() const { return m_records.size(); }
    // TLS handshakes that failed before any request.
    int tlsFailures() const { return m_tlsFailures; }
    void clear();

    bool sendText(int connection, const QString& text);
    void closeConnection(int connection, int code = 1000);

    // Runs the event loop until the condition holds; false on timeout.
    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000);
    bool waitForConnections(int count, int timeoutMs = 5000);
    bool waitForFrames(int connection, int count, int timeoutMs = 5000);
    bool waitForClose(int connection, int timeoutMs = 5000);

signals:
    void frameReceived(int connection);
    void connectionClosed(int connection);

private:
    class TlsTcpServer;

    void onTcpConnection();
    void peekHandshake(QTcpSocket* socket);
    void onWebSocket();
    void record(int connection, bool binary, const QByteArray& data);
    void answer(int connection, const WsAnswer& answer);

    TlsTcpServer* m_tcp = nullptr;
    QWebSocketServer m_ws;
    bool m_tls = false;
    QSslCertificate m_certificate;
    QSslKey m_key;
    Script m_script;
    int m_tlsFailures = 0;
    QList<WsConnectionRecord> m_records;
    // Record index of each handshake by the client's port, until QWebSocketServer
    // hands out its websocket.
    QHash<quint16, int> m_upgrading;
    QHash<int, QWebSocket*> m_sockets;
    QHash<int, bool> m_closeFrameSeen;
};

} // namespace TestSupport
