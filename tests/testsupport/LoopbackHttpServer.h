#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrlQuery>

#include <functional>

class QTcpSocket;

namespace TestSupport {

// One request as it reached the server.
struct HttpRecordedRequest
{
    QByteArray method;
    QByteArray target; // the request target as sent: path and query, still encoded
    QString path;      // decoded path
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers; // in arrival order, names as sent
    QByteArray body;

    // Last value of the header, name compared without letter case; empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // An application/x-www-form-urlencoded body as decoded pairs, in order.
    QList<QPair<QString, QString>> formFields() const;

    // One part of a multipart/form-data body.
    struct Part
    {
        QByteArray disposition;
        QByteArray contentType;
        QByteArray body;
    };
    QList<Part> multipartParts() const;
};

// What the server answers to one request.
struct HttpScriptedReply
{
    int status = 200;
    QByteArray reason;                            // empty: a standard phrase
    QList<QPair<QByteArray, QByteArray>> headers; // extra headers
    QByteArray body;
    int delayMs = 0;              // wait before answering
    QByteArray redirectTo;        // non-empty: a 302 with this Location (status ignored)
    bool noContentLength = false; // body ends when the connection closes
    int chunkSize = 0;            // > 0: the body is written in pieces of this size...
    int chunkDelayMs = 0;         // ...with this pause between them
    bool dropConnection = false;  // close without answering

    static HttpScriptedReply json(const QByteArray& body, int status = 200);
    static HttpScriptedReply text(const QByteArray& body, int status = 200);
};

// A small HTTP/1.1 server on 127.0.0.1 for tests: records every request and
// answers from a script. It runs in the thread that created it, so a client in
// the same thread is served while the test waits in an event loop (QTRY_*,
// QSignalSpy::wait, waitForRequests).
//
// Reply choice, first match wins: a reply queued for the request's path, a reply
// queued for any path, the path's handler, the handler for any path, the
// path's standing reply, the default reply (200 with an empty body).
class LoopbackHttpServer : public QObject
{
    Q_OBJECT

public:
    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    // On 127.0.0.1, at a free port; a fixed port only for peers whose port is
    // fixed, in tests that share a ctest RESOURCE_LOCK for it.
    bool listen(quint16 port = 0);
    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;
    // baseUrl() + path (path starts with "/")
    QString url(const QString& path) const;
    // "127.0.0.1:<port>", the form host settings take.
    QString hostAndPort() const;

    void enqueue(const HttpScriptedReply& reply);
    void enqueue(const QString& path, const HttpScriptedReply& reply);
    void setReply(const QString& path, const HttpScriptedReply& reply);
    void setDefaultReply(const HttpScriptedReply& reply);
    // A server that answers from what it received (checks a signature, keeps
    // an object). An empty path: any path.
    using Handler = std::function<HttpScriptedReply(const HttpRecordedRequest&)>;
    void setHandler(const QString& path, Handler handler);

    QList<HttpRecordedRequest> requests() const { return m_requests; }
    HttpRecordedRequest lastRequest() const;
    int requestCount() const { return m_requests.size(); }
    void clear();
    // Runs the event loop until count requests have arrived in total.
    bool waitForRequests(int count, int timeoutMs = 5000);

signals:
    void requestReceived();

private:
    struct Connection
    {
        QByteArray buffer;
        bool busy = false;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void serve(QTcpSocket* socket, const HttpRecordedRequest& request);
    HttpScriptedReply pick(const HttpRecordedRequest& request);
    void writeReply(QTcpSocket* socket, const HttpScriptedReply& reply);

    QTcpServer m_server;
    QHash<QTcpSocket*, Connection> m_connections;
    QList<HttpRecordedRequest> m_requests;
    QList<QPair<QString, HttpScriptedReply>> m_queue; // empty path: any
    QMap<QString, HttpScriptedReply> m_standing;
    QMap<QString, Handler> m_handlers;
    HttpScriptedReply m_default;
};

} // namespace TestSupport
