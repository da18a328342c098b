/*
 * Accepts loopback connections, cuts the incoming bytes into HTTP requests, records them and
 * writes scripted replies. Data runs from onReadyRead(), which parses and records, through
 * serve(), which picks a reply and may delay it, to writeReply(), which sends it whole or in
 * pieces. A busy flag per connection lets one request at a time be answered, and finishing a reply
 * restarts parsing if more bytes are buffered. Everything happens in callbacks on the server's
 * thread, so that thread's event loop must run for requests to be seen.
 */
#include "LoopbackHttpServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

namespace TestSupport {

namespace {

// Used only when a reply brings no reason of its own; codes not listed get the neutral word
// "Status".
QByteArray reasonFor(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QString formDecode(QByteArray bytes)
{
    // Plus signs must become spaces before percent decoding, or an encoded plus would be lost too:
    // "a+b%2Bc" gives "a b+c".
    bytes.replace('+', ' ');
    return QUrl::fromPercentEncoding(bytes);
}

} // namespace

QByteArray HttpRecordedRequest::header(const QByteArray& name) const
{
    // The loop runs to the end without stopping at a match, which is what makes the last of
    // several equal headers win.
    QByteArray value;
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            value = h.second;
    }
    return value;
}

bool HttpRecordedRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<QPair<QString, QString>> HttpRecordedRequest::formFields() const
{
    QList<QPair<QString, QString>> fields;
    if (body.isEmpty())
        return fields;
    for (const QByteArray& item : body.split('&')) {
        // Only the first "=" separates, so "a=1=2" gives the name "a" and the value "1=2"; an item
        // without one becomes a name with an empty value.
        const int eq = item.indexOf('=');
        if (eq < 0)
            fields.append({formDecode(item), QString()});
        else
            fields.append({formDecode(item.left(eq)), formDecode(item.mid(eq + 1))});
    }
    return fields;
}

// Walks from delimiter to delimiter and returns the parts in body order. Without a boundary in
// Content-Type the list is empty, and a part with no delimiter after it is left out.
QList<HttpRecordedRequest::Part> HttpRecordedRequest::multipartParts() const
{
    QList<Part> parts;
    const QByteArray type = header("Content-Type");
    const int at = type.indexOf("boundary=");
    if (at < 0)
        return parts;
    // The boundary is everything after "boundary=" up to the end of the header, less a surrounding
    // pair of quotes.
    QByteArray boundary = type.mid(at + 9);
    if (boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    int pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // Two dashes right after the delimiter mark the end of the whole body.
        if (body.mid(pos, 2) == "--")
            break;
        pos += 2; // CRLF after the delimiter
        // The line break before a delimiter belongs to the delimiter, so searching for both
        // together keeps it out of the part's body.
        const int next = body.indexOf("\r\n" + delimiter, pos);
        if (next < 0)
            break;
        const QByteArray raw = body.mid(pos, next - pos);
        // The first blank line ends the part's headers; a part without one is read as headers
        // only, with an empty body.
        const int split = raw.indexOf("\r\n\r\n");
        Part part;
        const QByteArray head = split < 0 ? raw : raw.left(split);
        part.body = split < 0 ? QByteArray() : raw.mid(split + 4);
        for (const QByteArray& line : head.split('\n')) {
            const QByteArray l = line.trimmed();
            const int colon = l.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = l.left(colon).trimmed().toLower();
            const QByteArray value = l.mid(colon + 1).trimmed();
            if (name == "content-disposition")
                part.disposition = value;
            else if (name == "content-type")
                part.contentType = value;
        }
        parts.append(part);
        // Skips just the line break, so pos stands on the next delimiter again, as the top of the
        // loop expects.
        pos = next + 2;
    }
    return parts;
}

namespace {

HttpScriptedReply typedReply(const QByteArray& body, int status, const QByteArray& contentType)
{
    HttpScriptedReply reply;
    reply.status = status;
    reply.body = body;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    return reply;
}

} // namespace

HttpScriptedReply HttpScriptedReply::json(const QByteArray& body, int status)
{
    return typedReply(body, status, "application/json;charset=UTF-8");
}

HttpScriptedReply HttpScriptedReply::text(const QByteArray& body, int status)
{
    return typedReply(body, status, "text/plain;charset=UTF-8");
}

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // A copy of the keys, because the sockets are dealt with one by one while the hash still holds
    // them.
    const auto sockets = m_connections.keys();
    for (QTcpSocket* socket : sockets) {
        // Comes before abort(), which emits disconnected at once; the handler would otherwise
        // change m_connections during destruction.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

bool LoopbackHttpServer::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

quint16 LoopbackHttpServer::port() const
{
    return m_server.serverPort();
}

QString LoopbackHttpServer::baseUrl() const
{
    return QStringLiteral("http://") + hostAndPort();
}

QString LoopbackHttpServer::url(const QString& path) const
{
    return baseUrl() + path;
}

QString LoopbackHttpServer::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

void LoopbackHttpServer::enqueue(const HttpScriptedReply& reply)
{
    // An empty path marks the reply as fit for any request; pick() tries these after the ones
    // queued for the exact path.
    enqueue(QString(), reply);
}

void LoopbackHttpServer::enqueue(const QString& path, const HttpScriptedReply& reply)
{
    m_queue.append({path, reply});
}

void LoopbackHttpServer::setReply(const QString& path, const HttpScriptedReply& reply)
{
    // Stays until replaced or cleared and matches the decoded path exactly. A fallback for all
    // paths is set with setDefaultReply() instead.
    m_standing.insert(path, reply);
}

void LoopbackHttpServer::setDefaultReply(const HttpScriptedReply& reply)
{
    m_default = reply;
}

void LoopbackHttpServer::setHandler(const QString& path, Handler handler)
{
    m_handlers.insert(path, std::move(handler));
}

HttpRecordedRequest LoopbackHttpServer::lastRequest() const
{
    return m_requests.isEmpty() ? HttpRecordedRequest() : m_requests.last();
}

// Forgets the script and the recorded requests, but keeps listening and leaves open connections
// alone.
void LoopbackHttpServer::clear()
{
    m_requests.clear();
    m_queue.clear();
    m_standing.clear();
    m_handlers.clear();
    m_default = HttpScriptedReply();
}

// Counts every request since the last clear(), including those that came before the call, so it
// can return at once. The time is checked between slices of about 20 ms, so a wait may run
// slightly over.
bool LoopbackHttpServer::waitForRequests(int count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (m_requests.size() < count && timer.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return m_requests.size() >= count;
}

void LoopbackHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        m_connections.insert(socket, Connection());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Dropping the entry here is what tells later callbacks that the connection is gone;
            // deleteLater() keeps the socket valid until the current signal handling is over.
            m_connections.remove(socket);
            socket->deleteLater();
        });
    }
}

// Parses at most one request per call. Until the headers and the body are complete it leaves the
// buffer untouched and starts over when more data comes.
void LoopbackHttpServer::onReadyRead(QTcpSocket* socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->buffer.append(socket->readAll());
    // The bytes are kept but not parsed while a reply is under way, so replies leave in request
    // order.
    if (it->busy)
        return;

    const int headEnd = it->buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QList<QByteArray> lines = it->buffer.left(headEnd).split('\n');
    HttpRecordedRequest request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    // Stays 0 when no Content-Length is sent, and the request then counts as having no body.
    qint64 length = 0;
    for (int i = 1; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        // Trailing blanks stay: a test may need to see exactly what was sent.
        QByteArray value = line.mid(colon + 1);
        while (value.startsWith(' ') || value.startsWith('\t'))
            value.remove(0, 1);
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // The 4 is the blank line after the headers: with headEnd 100 and a length of 20, 124 bytes
    // are needed.
    if (it->buffer.size() < headEnd + 4 + length)
        return;
    request.body = it->buffer.mid(headEnd + 4, int(length));
    // Removes this request only; bytes of a following one stay for the next round.
    it->buffer.remove(0, headEnd + 4 + int(length));

    const int q = request.target.indexOf('?');
    // The target is cut at the question mark before decoding, so an encoded "%3F" stays part of
    // the path.
    request.path = QUrl::fromPercentEncoding(q < 0 ? request.target : request.target.left(q));
    if (q >= 0)
        request.query.setQuery(QString::fromLatin1(request.target.mid(q + 1)));
    m_requests.append(request);
    // Set before the signal and the reply, since either may lead back into this object. The
    // iterator is not used after this, as m_connections may change.
    it->busy = true;
    emit requestReceived();
    serve(socket, request);
}

HttpScriptedReply LoopbackHttpServer::pick(const HttpRecordedRequest& request)
{
    const QString& path = request.path;
    for (int i = 0; i < m_queue.size(); ++i) {
        // Queued replies are used up: each answers one request, the oldest match first.
        if (m_queue.at(i).first == path)
            return m_queue.takeAt(i).second;
    }
    for (int i = 0; i < m_queue.size(); ++i) {
        if (m_queue.at(i).first.isEmpty())
            return m_queue.takeAt(i).second;
    }
    // The empty key, tried second, is the handler for any path.
    for (const QString& key : {path, QString()}) {
        const auto handler = m_handlers.constFind(key);
        if (handler != m_handlers.constEnd())
            return (*handler)(request);
    }
    if (m_standing.contains(path))
        return m_standing.value(path);
    return m_default;
}

void LoopbackHttpServer::serve(QTcpSocket* socket, const HttpRecordedRequest& request)
{
    // Chosen when the request arrives, not when the delay ends, so later changes to the script do
    // not affect a delayed reply.
    const HttpScriptedReply reply = pick(request);
    // The client may disconnect during the delay and the socket be deleted; the guard then turns
    // null and the reply is dropped.
    QPointer<QTcpSocket> guard(socket);
    auto run = [this, guard, reply] {
        if (!guard)
            return;
        writeReply(guard, reply);
    };
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, this, run);
    else
        run();
}

void LoopbackHttpServer::writeReply(QTcpSocket* socket, const HttpScriptedReply& reply)
{
    if (reply.dropConnection) {
        socket->abort();
        return;
    }
    // A redirect replaces the status but still sends the scripted headers and body.
    const int status = reply.redirectTo.isEmpty() ? reply.status : 302;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' +
                      (reply.reason.isEmpty() ? reasonFor(status) : reply.reason) + "\r\n";
    for (const auto& h : reply.headers)
        head += h.first + ": " + h.second + "\r\n";
    if (!reply.redirectTo.isEmpty())
        head += "Location: " + reply.redirectTo + "\r\n";
    if (reply.noContentLength)
        head += "Connection: close\r\n";
    else
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "\r\n";
    socket->write(head);

    QPointer<QTcpSocket> guard(socket);
    // Ends the exchange by closing the connection or by freeing it for the next request. The entry
    // is looked up afresh because it may have gone while pieces were being sent.
    auto finish = [this, guard, reply] {
        if (!guard)
            return;
        if (reply.noContentLength) {
            // Closes after pending bytes are written, which marks the end of the body. The busy
            // flag stays set, so nothing more is answered on this connection.
            guard->disconnectFromHost();
            return;
        }
        auto it = m_connections.find(guard);
        if (it == m_connections.end())
            return;
        it->busy = false;
        // Bytes already read raise no new readyRead, so parsing is started by hand. Going through
        // the event loop avoids nesting one request inside another.
        if (!it->buffer.isEmpty())
            QTimer::singleShot(0, this, [this, guard] {
                if (guard)
                    onReadyRead(guard);
            });
    };

    // A body that fits in one piece is written at once, without pauses.
    if (reply.chunkSize <= 0 || reply.body.size() <= reply.chunkSize) {
        socket->write(reply.body);
        finish();
        return;
    }
    // Pieces with pauses, so the client sees several reads.
    // Only the pending timer holds the next step, so a server deleted while a
    // reply is under way takes it along.
    auto offset = std::make_shared<int>(0);
    auto step = std::make_shared<std::function<void()>>();
    // The function refers to itself weakly; a strong reference would form a cycle and it would
    // never be freed.
    const std::weak_ptr<std::function<void()>> self = step;
    *step = [this, guard, reply, offset, self, finish] {
        if (!guard)
            return; // the client went away
        guard->write(reply.body.mid(*offset, reply.chunkSize));
        // Pushes the piece out now, so it is not merged with the next one in the socket's write
        // buffer.
        guard->flush();
        *offset += reply.chunkSize;
        // Ten bytes in pieces of 4 go out as 4, 4 and 2; the offset then reaches 12 and the reply
        // ends without a last pause.
        if (*offset >= reply.body.size()) {
            finish();
            return;
        }
        // The lock succeeds because whoever runs this step, the first call below or the timer,
        // still holds the function.
        if (const auto next = self.lock())
            QTimer::singleShot(reply.chunkDelayMs, this, [next] { (*next)(); });
    };
    (*step)();
}

} // namespace TestSupport
