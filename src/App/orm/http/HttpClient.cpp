/*
 * Collects a request's URL, parameters, headers and handlers through chained setters, sends it
 * with Qt's network classes and reports the outcome to an interceptor. Sending copies the settings
 * the reply needs into a RequestContext, so the finished handler works without the HttpClient.
 * That handler reads the body, calls success or fail, then complete, and releases the reply, the
 * interceptor and any manager made for the request. An upload whose file cannot be opened is not
 * sent and reports its failure from the event loop. An interceptor must be registered before
 * handlers are set.
 */
#include "orm/http/HttpClient.h"
#include "orm/http/HttpClientPrivate.h"

#include "orm/http/HttpRedact.h"

#include "LangHelper.h"
#include "QsLog.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QPointer>
#include <QTextCodec>
#include <QTimer>
#include <QUrl>

#include <memory>

using HttpRequest::IHttpInterceptor;
using namespace HttpClientDetail;

namespace {

// Starts a query or continues one: "/a" with x=1 becomes "/a?x=1", and y=2 added to that gives
// "/a?x=1&y=2".
void appendItems(QString& url, const Items& items)
{
    if (items.isEmpty())
        return;
    url += url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    url += HttpClient::encodeItems(items);
}

QString readBody(QNetworkReply* reply, const QString& charset)
{
    // Whole, line ends included.
    QTextCodec* codec = QTextCodec::codecForName(charset.toLatin1());
    // An unknown charset name falls back to UTF-8 instead of losing the body.
    if (!codec)
        codec = QTextCodec::codecForName("UTF-8");
    // readAll consumes the data, so the body can be read once per reply; a closed reply gives
    // empty text.
    return reply->isOpen() ? codec->toUnicode(reply->readAll()) : QString();
}

// A handler set on the handle takes the place of the interceptor's own method. callFail and
// callComplete choose in the same way.
void callSuccess(IHttpInterceptor* interceptor, const QString& body)
{
    if (interceptor->successOverride)
        interceptor->successOverride(body);
    else
        interceptor->onSuccess(body);
}

void callFail(IHttpInterceptor* interceptor, const QString& text, int code)
{
    if (interceptor->failOverride)
        interceptor->failOverride(text, code);
    else
        interceptor->onFail(text, code);
}

void callComplete(IHttpInterceptor* interceptor)
{
    if (interceptor->completeOverride)
        interceptor->completeOverride();
    else
        interceptor->onComplete();
}

// Last step of a request. The reply and its own manager go through deleteLater because this runs
// inside the reply's finished signal. A manager supplied by the caller is left alone, and deleting
// an interceptor that is already gone does nothing.
void release(const RequestContext& context, QNetworkReply* reply)
{
    reply->deleteLater();
    if (context.ownManager && context.manager)
        context.manager->deleteLater();
    delete context.interceptor.data();
}

} // namespace

namespace HttpClientDetail {

// For private text the query is replaced by its length. In "/s?q=abc" the mark is at 2 and the
// size is 8, so 8 - 2 - 1 gives "?<query of 5 bytes>".
QString logUrl(const QString& url, bool privateText)
{
    const int query = privateText ? url.indexOf(QLatin1Char('?')) : -1;
    if (query < 0)
        return HttpRedact::url(url);
    return HttpRedact::url(url.left(query)) +
           QStringLiteral("?<query of %1 bytes>").arg(url.size() - query - 1);
}

// privateText takes precedence: the body is then reduced to its UTF-8 size and secretReply no
// longer matters.
QString logBody(const QString& body, bool privateText, bool secretReply)
{
    if (privateText)
        return QStringLiteral("<%1 bytes>").arg(body.toUtf8().size());
    return HttpRedact::reply(body, secretReply);
}

QString uiText(const char* key, const char* defaultText)
{
    return LangHelper::getUIString(QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

QString errorMessage(const char* key, const char* defaultText, const QString& detail)
{
    return QStringLiteral("[%1] %2: %3").arg(uiText("cw", "错误"), uiText(key, defaultText), detail);
}

// Covers a reply destroyed before it finished, for example together with its manager: the
// interceptor is then still alive and is deleted here.
void releaseWithReply(QNetworkReply* reply, const QPointer<IHttpInterceptor>& interceptor)
{
    // After a normal completion the interceptor is gone already.
    QObject::connect(reply, &QObject::destroyed, [interceptor] { delete interceptor.data(); });
}

// Must run before finishRequest releases the reply. The body is read for failures too, so the fail
// handler receives what the server sent with an error status.
Outcome replyOutcome(const RequestContext& context, QNetworkReply* reply)
{
    Outcome outcome;
    outcome.text = readBody(reply, context.charset);
    outcome.code = reply->error();
    // Qt's error string names the whole URL, query and all: for a private
    // query the error's name alone.
    if (outcome.code != QNetworkReply::NoError)
        outcome.error = context.privateText ? HttpClient::networkErrorName(outcome.code)
                                            : HttpRedact::message(reply->errorString(), reply->url());
    return outcome;
}

// Calls success or fail, then complete, then releases everything. The pointer is tested before
// each call because a handler may delete the interceptor, which skips the calls that remain.
void finishRequest(const RequestContext& context, QNetworkReply* reply, const Outcome& outcome)
{
    const QPointer<IHttpInterceptor> interceptor = context.interceptor;
    if (outcome.code != 0) {
        QLOG_DEBUG() << "[结束] 失败:" << QStringLiteral("%1 %2 ").arg(logBody(outcome.text, context.privateText, context.secretReply),
                                                                   outcome.error)
                     << ": reply->error" << logUrl(reply->url().toString(), context.privateText)
                     << HttpClient::networkErrorName(outcome.code);
        if (interceptor)
            callFail(interceptor, outcome.text, outcome.code);
    } else {
        QLOG_TRACE() << QStringLiteral("[结束] 成功: %1")
                            .arg(logBody(outcome.text, context.privateText, context.secretReply));
        if (interceptor)
            callSuccess(interceptor, outcome.text);
    }
    if (interceptor)
        callComplete(interceptor);
    release(context, reply);
}

// Reports a request that never got a reply. Code -1 lies outside Qt's error codes, which start at
// 0, and the complete handler is not called.
void failUnsent(IHttpInterceptor* target, const QString& message)
{
    if (!target)
        return;
    // From the event loop, so handlers attached after the request function
    // returned receive it; the interceptor is released afterwards.
    QPointer<IHttpInterceptor> interceptor(target);
    // With the target as context object, the timer call is dropped if the interceptor is destroyed
    // first.
    QTimer::singleShot(0, target, [interceptor, message] {
        if (!interceptor)
            return;
        callFail(interceptor, message, -1);
        // Tested again because the fail handler may have deleted the interceptor.
        if (interceptor)
            interceptor->deleteLater();
    });
}

} // namespace HttpClientDetail

// ---------------------------------------------------------------------------------------

namespace HttpRequest {

// m_hadOwner keeps the initial state, because the HttpClient destructor later clears owner and a
// null pointer alone could not tell the two cases apart.
IHttpInterceptor::IHttpInterceptor(HttpClient* owner, HttpHelper* helper)
    : owner(owner), helper(helper), m_hadOwner(owner != nullptr)
{}

IHttpInterceptor::~IHttpInterceptor() = default;

QString IHttpInterceptor::requestUrl() const
{
    return m_requestUrl;
}

QString IHttpInterceptor::requestDump() const
{
    return m_requestDump;
}

} // namespace HttpRequest

// ---------------------------------------------------------------------------------------

QByteArray HttpClientData::jsonBody() const
{
    // Text given to json() wins, and the params are then left out of the body.
    if (!json.isEmpty())
        return json.toUtf8();
    // Without params the body is empty, not "{}".
    if (params.isEmpty())
        return QByteArray();
    // Params hold text, so 5 is written as "5". A name given twice keeps its last value, because
    // insert replaces.
    QJsonObject object;
    for (const auto& item : params)
        object.insert(item.first, item.second);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Selects the content type and what is logged. Upload gets no kind here because uploadFiles builds
// its parts itself.
BodyKind HttpClientData::bodyKind(int method) const
{
    if (method == Post || method == Put || method == Delete)
        return useJson ? JsonBody : FormBody;
    return NoBody;
}

HttpClient::HttpClient(const QString& url) : d(new HttpClientData)
{
    d->url = url;
}

// Covers every interceptor registered on this handle, not just the current one. An unbound one has
// no request to free it, so it is deleted here; a bound one belongs to its request and only loses
// its pointer back to this object.
HttpClient::~HttpClient()
{
    for (const auto& interceptor : qAsConst(d->registered)) {
        if (!interceptor)
            continue;
        if (!interceptor->m_bound)
            interceptor->deleteLater();
        else if (interceptor->owner == this)
            interceptor->owner = nullptr;
    }
    delete d;
}

HttpClient& HttpClient::param(const QString& name, const QVariant& value)
{
    // Appended, not replaced, so a repeated name is sent twice in a query or form.
    d->params.append({name, value.toString()});
    return *this;
}

HttpClient& HttpClient::queryParam(const QString& name, const QVariant& value)
{
    // These go into the URL for every method, while params go there only for Get and Delete.
    d->queryItems.append({name, value.toString()});
    return *this;
}

HttpClient& HttpClient::params(const QMap<QString, QVariant>& map)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        d->params.append({it.key(), it.value().toString()});
    return *this;
}

HttpClient& HttpClient::header(const QString& name, const QString& value)
{
    d->headers.insert(name, value);
    return *this;
}

HttpClient& HttpClient::headers(const QMap<QString, QString>& map)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        d->headers.insert(it.key(), it.value());
    return *this;
}

HttpClient& HttpClient::json(const QString& text)
{
    // Also switches to JSON mode. A later useJson(false) keeps the text but sends the params as a
    // form.
    d->json = text;
    d->useJson = true;
    return *this;
}

HttpClient& HttpClient::useJson(bool on)
{
    // With JSON on and no text from json(), the params themselves become the JSON object.
    d->useJson = on;
    return *this;
}

HttpClient& HttpClient::charset(const QString& name)
{
    d->charset = name;
    return *this;
}

HttpClient& HttpClient::setManager(QNetworkAccessManager* manager)
{
    // Null makes makeContext create a manager for each request, which release() frees; a manager
    // passed in stays the caller's to delete.
    d->manager = manager;
    d->ownManager = manager == nullptr;
    return *this;
}

HttpClient& HttpClient::interceptor(IHttpInterceptor* interceptor)
{
    d->interceptor = interceptor;
    // Interceptors replaced later stay listed, so the destructor can still free those that never
    // carried a request.
    if (interceptor && !d->registered.contains(interceptor))
        d->registered.append(interceptor);
    return *this;
}

namespace {

// The interceptor the handler setters write to; an error line without one.
IHttpInterceptor* registeredInterceptor(const HttpClientData* d)
{
    if (!d->interceptor) {
        QLOG_ERROR() << "需要注册拦截器, 可使用默认拦截器";
    }
    // Null when none is registered, in which case the setter drops its handler and the chain goes
    // on.
    return d->interceptor.data();
}

} // namespace

// The handler is stored on the current interceptor, so interceptor() must come first. Registering
// another one afterwards leaves the handler on the earlier one.
HttpClient& HttpClient::success(std::function<void(const QString&)> fn)
{
    if (IHttpInterceptor* target = registeredInterceptor(d))
        target->successOverride = std::move(fn);
    return *this;
}

HttpClient& HttpClient::fail(std::function<void(const QString&, int)> fn)
{
    if (IHttpInterceptor* target = registeredInterceptor(d))
        target->failOverride = std::move(fn);
    return *this;
}

HttpClient& HttpClient::complete(std::function<void()> fn)
{
    if (IHttpInterceptor* target = registeredInterceptor(d))
        target->completeOverride = std::move(fn);
    return *this;
}

HttpClient& HttpClient::secretReply(bool on)
{
    d->secretReply = on;
    return *this;
}

HttpClient& HttpClient::privateText(bool on)
{
    // Turning this off again leaves secretReply on, because the flag is only ever added to here.
    d->privateText = on;
    // What the interceptors log of the reply.
    d->secretReply = d->secretReply || on;
    return *this;
}

HttpClient& HttpClient::errorText(std::function<QString(int)> fn)
{
    if (IHttpInterceptor* target = registeredInterceptor(d))
        target->errorText = std::move(fn);
    return *this;
}

QString HttpClient::url() const
{
    return d->url;
}

// Null as well once the interceptor has been deleted, for instance after its request finished.
HttpRequest::IHttpInterceptor* HttpClient::currentInterceptor() const
{
    return d->interceptor.data();
}

QByteArray HttpClient::jsonBody() const
{
    return d->jsonBody();
}

// A code outside Qt's enum, such as the -1 of an unsent request, comes back as its digits.
QString HttpClient::networkErrorName(int code)
{
    const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    return key ? QString::fromLatin1(key) : QString::number(code);
}

// Name and value are encoded separately, so a separator inside them cannot split the pair: name
// "a" with value "1&2" gives "a=1%262". A blank becomes "%20", not "+".
QString HttpClient::encodeItems(const Items& items)
{
    QString text;
    for (const auto& item : items) {
        if (!text.isEmpty())
            text += QLatin1Char('&');
        text += QString::fromLatin1(QUrl::toPercentEncoding(item.first)) + QLatin1Char('=') +
                QString::fromLatin1(QUrl::toPercentEncoding(item.second));
    }
    return text;
}

namespace HttpClientDetail {

// The request as dump() writes it, its URL as the log shows it already made.
void writeDump(QDebug& stream, const HttpClientData& d, const QString& url)
{
    stream << "[URL]" << url << "[Header]" << HttpRedact::headers(d.headers) << "[body]"
           << logBody(QString::fromUtf8(d.jsonBody()), d.privateText);
}

// Builds the network request: query strings appended to the handle's URL,
// trace lines of what goes out (secrets masked), the content type.
QNetworkRequest buildRequest(HttpClientData* d, int method)
{
    const BodyKind kind = d->bodyKind(method);
    // The handle's own URL is changed, so url() and the dump recorded by bind() show the query
    // that was sent.
    appendItems(d->url, d->queryItems);
    if (method == Get || method == Delete)
        appendItems(d->url, d->params);

    QLOG_TRACE() << "[网址]" << logUrl(d->url, d->privateText);
    if (kind == JsonBody) {
        QLOG_TRACE() << "[参数]" << logBody(QString::fromUtf8(d->jsonBody()), d->privateText);
    } else if (kind == FormBody || method == Upload) {
        QString lines;
        // Names stay readable in the log even for private text; only the values shrink to their
        // sizes.
        for (const auto& item : qAsConst(d->params)) {
            lines += (lines.isEmpty() ? QStringLiteral("[参数] %1=%2") : QStringLiteral(" %1=%2"))
                         .arg(item.first, d->privateText ? logBody(item.second, true)
                                                         : HttpRedact::value(item.first, item.second));
            lines += QLatin1Char('\n');
        }
        if (!lines.isEmpty()) {
            QLOG_TRACE() << lines;
        }
    }

    // An upload gets no type here, which lets Qt supply the multipart type with its boundary.
    if (kind == FormBody)
        d->headers.insert(QStringLiteral("Content-Type"),
                          QStringLiteral("application/x-www-form-urlencoded"));
    else if (kind == JsonBody)
        d->headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json;charset=utf-8"));

    // The items are already percent-encoded; tolerant parsing also accepts stray characters, such
    // as blanks, in the URL the caller gave.
    QNetworkRequest request(QUrl(d->url, QUrl::TolerantMode));
    for (auto it = d->headers.cbegin(); it != d->headers.cend(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    return request;
}

// Copies what the finished handler will need, since the handle may be changed or destroyed before
// the reply ends.
RequestContext makeContext(HttpClientData* d)
{
    RequestContext context;
    context.interceptor = d->interceptor;
    context.ownManager = d->ownManager;
    context.charset = d->charset;
    context.secretReply = d->secretReply;
    context.privateText = d->privateText;
    // A manager made here has no parent, so release() has to delete it.
    context.manager = d->ownManager ? new QNetworkAccessManager : d->manager;
    return context;
}

} // namespace HttpClientDetail

void HttpClient::dump(QDebug& stream) const
{
    writeDump(stream, *d, logUrl(d->url, d->privateText));
}

// Passes the interceptor's lifetime from the handle to the request, and stores the URL and dump in
// their log form. It must follow buildRequest, or the recorded URL would lack the query items.
void HttpClient::bind(IHttpInterceptor* interceptor)
{
    if (!interceptor)
        return;
    interceptor->m_bound = true;
    interceptor->m_secretReply = d->secretReply;
    interceptor->m_requestUrl = logUrl(d->url, d->privateText);
    QString dumpText;
    QDebug stream(&dumpText);
    writeDump(stream, *d, interceptor->m_requestUrl);
    interceptor->m_requestDump = dumpText;
}

void HttpClient::send(int method)
{
    const RequestContext context = makeContext(d);
    const QNetworkRequest request = buildRequest(d, method);
    // Built for every method because it is logged below, but only Post and Put hand it to Qt; Get
    // and Delete carry the params in the URL.
    const QByteArray body = d->useJson ? d->jsonBody() : encodeItems(d->params).toUtf8();

    QNetworkReply* reply = nullptr;
    switch (method) {
    case Get:
        reply = context.manager->get(request);
        break;
    case Post:
        reply = context.manager->post(request, body);
        break;
    case Put:
        reply = context.manager->put(request, body);
        break;
    default:
        reply = context.manager->deleteResource(request);
        break;
    }
    QLOG_TRACE() << "Http params:" << logBody(QString::fromUtf8(body), d->privateText);

    bind(context.interceptor);
    releaseWithReply(reply, context.interceptor);
    // Kept for abort().
    d->reply = reply;
    // The lambda captures the context by value and not the HttpClient. With the reply as context
    // object, the connection ends with the reply.
    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [context, reply] { finishRequest(context, reply, replyOutcome(context, reply)); },
        Qt::DirectConnection);
}

void HttpClient::get()
{
    send(Get);
}

void HttpClient::post()
{
    send(Post);
}

void HttpClient::put()
{
    send(Put);
}

void HttpClient::remove()
{
    send(Delete);
}

void HttpClient::upload(const QString& path)
{
    uploadFiles(QStringList{path}, QByteArray());
}

void HttpClient::upload(const QStringList& paths)
{
    uploadFiles(paths, QByteArray());
}

void HttpClient::upload(const QByteArray& data)
{
    uploadFiles(QStringList(), data);
}

void HttpClient::uploadFiles(const QStringList& paths, const QByteArray& data)
{
    // Has no parent until a reply exists, so the early return below must delete it itself.
    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto& item : qAsConst(d->params)) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(item.first));
        part.setBody(item.second.toUtf8());
        multiPart->append(part);
    }
    // No paths means raw bytes, sent as a single part with a placeholder file name.
    if (paths.isEmpty()) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\"; filename=\"no-name\""));
        part.setBody(data);
        multiPart->append(part);
    } else {
        // The part name follows the size of the list, empty entries included, and several files
        // all share the name "files".
        const QString name = paths.size() == 1 ? QStringLiteral("file") : QStringLiteral("files");
        for (const QString& path : paths) {
            if (path.isEmpty())
                continue;
            // Parented to the multipart, so the file stays open while Qt reads from it and is
            // closed and freed with it.
            auto* file = new QFile(path, multiPart);
            if (!file->open(QIODevice::ReadOnly)) {
                const QString message = QStringLiteral("%3[%2]: %1")
                                            .arg(path, file->errorString(), uiText("dkwjsb", "打开文件失败"));
                QLOG_DEBUG() << message;
                // Marked as bound so that the handle's destructor leaves the interceptor to
                // failUnsent, which frees it after the fail handler has run.
                if (d->interceptor)
                    d->interceptor->m_bound = true;
                failUnsent(d->interceptor, message);
                // Also frees the files opened in earlier rounds, which are its children.
                multiPart->deleteLater();
                return;
            }
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(name, path));
            // Qt reads the file while sending, so its content is not loaded into memory here.
            part.setBodyDevice(file);
            multiPart->append(part);
        }
    }

    // Made only after every file has opened, so the early return above leaves no manager behind.
    const RequestContext context = makeContext(d);
    const QNetworkRequest request = buildRequest(d, Upload);
    QNetworkReply* reply = context.manager->post(request, multiPart);
    // From here the reply owns the parts and files, even if it is destroyed before it finishes.
    multiPart->setParent(reply);
    bind(context.interceptor);
    releaseWithReply(reply, context.interceptor);
    d->reply = reply;
    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [context, reply, multiPart] {
            multiPart->deleteLater();
            finishRequest(context, reply, replyOutcome(context, reply));
        },
        Qt::DirectConnection);
}

void HttpClient::abort()
{
    // Qt emits finished for an aborted reply, so the request takes the usual failure path, with
    // its fail and complete calls and its release.
    if (d->reply)
        d->reply->abort();
}
