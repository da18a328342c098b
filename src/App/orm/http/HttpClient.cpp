#include "orm/http/HttpClient.h"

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

namespace {

enum Method { Get = 0, Post = 1, Put = 2, Delete = 3, Upload = 4 };
enum BodyKind { NoBody, FormBody, JsonBody };

using Items = QList<QPair<QString, QString>>;

void appendItems(QString& url, const Items& items)
{
    if (items.isEmpty())
        return;
    url += url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    url += HttpClient::encodeItems(items);
}

QString networkErrorName(int code)
{
    const QMetaEnum meta = QMetaEnum::fromType<QNetworkReply::NetworkError>();
    const char* key = meta.valueToKey(code);
    return key ? QString::fromLatin1(key) : QString::number(code);
}

QString uiText(const char* key, const char* defaultText)
{
    return LangHelper::getUIString(QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

// "[错误] <what>: <detail>", both texts looked up in the UI strings.
QString errorMessage(const char* key, const char* defaultText, const QString& detail)
{
    return QStringLiteral("[%1] %2: %3").arg(uiText("cw", "错误"), uiText(key, defaultText), detail);
}

// What a sent request keeps: everything its completion needs, by value.
struct RequestContext
{
    QPointer<IHttpInterceptor> interceptor;
    bool ownManager = true;
    QString charset;
    QNetworkAccessManager* manager = nullptr;
};

QString readBody(QNetworkReply* reply, const QString& charset)
{
    // Whole, line ends included.
    QTextCodec* codec = QTextCodec::codecForName(charset.toLatin1());
    if (!codec)
        codec = QTextCodec::codecForName("UTF-8");
    return reply->isOpen() ? codec->toUnicode(reply->readAll()) : QString();
}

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

void release(const RequestContext& context, QNetworkReply* reply)
{
    reply->deleteLater();
    if (context.ownManager && context.manager)
        context.manager->deleteLater();
    delete context.interceptor.data();
}

// A reply can go without finishing, when the caller's manager is deleted
// under it; its interceptor goes with it then. After a normal completion the
// interceptor is gone already.
void releaseWithReply(QNetworkReply* reply, const QPointer<IHttpInterceptor>& interceptor)
{
    QObject::connect(reply, &QObject::destroyed, [interceptor] { delete interceptor.data(); });
}

void finishRequest(const RequestContext& context, QNetworkReply* reply)
{
    const QString body = readBody(reply, context.charset);
    const QString errorString = reply->errorString();
    const QPointer<IHttpInterceptor> interceptor = context.interceptor;
    if (reply->error() != QNetworkReply::NoError) {
        const int code = reply->error();
        QLOG_DEBUG() << "[结束] 失败:" << QStringLiteral("%1 %2 ").arg(HttpRedact::text(body), errorString)
                     << ": reply->error" << HttpRedact::url(reply->url().toString())
                     << networkErrorName(code);
        if (interceptor)
            callFail(interceptor, body, code);
    } else {
        QLOG_TRACE() << QStringLiteral("[结束] 成功: %1").arg(HttpRedact::text(body));
        if (interceptor)
            callSuccess(interceptor, body);
    }
    if (interceptor)
        callComplete(interceptor);
    release(context, reply);
}

} // namespace

// ---------------------------------------------------------------------------------------

namespace HttpRequest {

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

struct HttpClientData
{
    QString url;
    Items queryItems;
    Items params;
    QString charset = QStringLiteral("UTF-8");
    QHash<QString, QString> headers;
    QNetworkAccessManager* manager = nullptr;
    QPointer<QNetworkReply> reply;
    bool useJson = true;
    QString json;
    bool ownManager = true;
    QPointer<IHttpInterceptor> interceptor;
    // Every interceptor registered here: the ones never handed to a request
    // die with the handle, the others forget it.
    QList<QPointer<IHttpInterceptor>> registered;

    // The raw JSON text, else one string member per parameter (a later
    // duplicate wins), else nothing.
    QByteArray jsonBody() const
    {
        if (!json.isEmpty())
            return json.toUtf8();
        if (params.isEmpty())
            return QByteArray();
        QJsonObject object;
        for (const auto& item : params)
            object.insert(item.first, item.second);
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    BodyKind bodyKind(int method) const
    {
        if (method == Post || method == Put || method == Delete)
            return useJson ? JsonBody : FormBody;
        return NoBody;
    }
};

HttpClient::HttpClient(const QString& url) : d(new HttpClientData)
{
    d->url = url;
}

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
    d->params.append({name, value.toString()});
    return *this;
}

HttpClient& HttpClient::queryParam(const QString& name, const QVariant& value)
{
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
    d->json = text;
    d->useJson = true;
    return *this;
}

HttpClient& HttpClient::useJson(bool on)
{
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
    d->manager = manager;
    d->ownManager = manager == nullptr;
    return *this;
}

HttpClient& HttpClient::interceptor(IHttpInterceptor* interceptor)
{
    d->interceptor = interceptor;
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
    return d->interceptor.data();
}

} // namespace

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

HttpRequest::IHttpInterceptor* HttpClient::currentInterceptor() const
{
    return d->interceptor.data();
}

QByteArray HttpClient::jsonBody() const
{
    return d->jsonBody();
}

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

void HttpClient::dump(QDebug& stream) const
{
    stream << "[URL]" << HttpRedact::url(d->url) << "[Header]" << HttpRedact::headers(d->headers) << "[body]"
           << HttpRedact::text(QString::fromUtf8(jsonBody()));
}

namespace {

// Builds the network request: query strings appended to the handle's URL,
// trace lines of what goes out (secrets masked), the content type.
QNetworkRequest buildRequest(HttpClientData* d, int method)
{
    const BodyKind kind = d->bodyKind(method);
    appendItems(d->url, d->queryItems);
    if (method == Get || method == Delete)
        appendItems(d->url, d->params);

    QLOG_TRACE() << "[网址]" << HttpRedact::url(d->url);
    if (kind == JsonBody) {
        QLOG_TRACE() << "[参数]" << HttpRedact::text(QString::fromUtf8(d->jsonBody()));
    } else if (kind == FormBody || method == Upload) {
        QString lines;
        for (const auto& item : qAsConst(d->params)) {
            lines += (lines.isEmpty() ? QStringLiteral("[参数] %1=%2") : QStringLiteral(" %1=%2"))
                         .arg(item.first, HttpRedact::value(item.first, item.second));
            lines += QLatin1Char('\n');
        }
        if (!lines.isEmpty()) {
            QLOG_TRACE() << lines;
        }
    }

    if (kind == FormBody)
        d->headers.insert(QStringLiteral("Content-Type"),
                          QStringLiteral("application/x-www-form-urlencoded"));
    else if (kind == JsonBody)
        d->headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json;charset=utf-8"));

    QNetworkRequest request(QUrl(d->url, QUrl::TolerantMode));
    for (auto it = d->headers.cbegin(); it != d->headers.cend(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    return request;
}

RequestContext makeContext(HttpClientData* d)
{
    RequestContext context;
    context.interceptor = d->interceptor;
    context.ownManager = d->ownManager;
    context.charset = d->charset;
    context.manager = d->ownManager ? new QNetworkAccessManager : d->manager;
    return context;
}

} // namespace

void HttpClient::bind(IHttpInterceptor* interceptor)
{
    if (!interceptor)
        return;
    interceptor->m_bound = true;
    interceptor->m_requestUrl = HttpRedact::url(d->url);
    QString dumpText;
    QDebug stream(&dumpText);
    dump(stream);
    interceptor->m_requestDump = dumpText;
}

void HttpClient::send(int method)
{
    const RequestContext context = makeContext(d);
    const QNetworkRequest request = buildRequest(d, method);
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
    QLOG_TRACE() << "Http params:" << HttpRedact::text(QString::fromUtf8(body));

    bind(context.interceptor);
    releaseWithReply(reply, context.interceptor);
    d->reply = reply;
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [context, reply] { finishRequest(context, reply); },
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

namespace {

// A request that never went out still owes its caller the failure. It is
// delivered from the event loop, so handlers attached after the request
// function returned receive it; the interceptor is released afterwards.
void failUnsent(IHttpInterceptor* target, const QString& message)
{
    if (!target)
        return;
    QPointer<IHttpInterceptor> interceptor(target);
    QTimer::singleShot(0, target, [interceptor, message] {
        if (!interceptor)
            return;
        callFail(interceptor, message, -1);
        if (interceptor)
            interceptor->deleteLater();
    });
}

struct DownloadState
{
    QFile* file = nullptr;
    QString path;
    bool acceptPartial = false;
    bool writeFailed = false;
    std::function<void(int, int)> progress;
};

bool acceptedStatus(QNetworkReply* reply, bool acceptPartial)
{
    const QString scheme = reply->url().scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return true;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status == 200 || (acceptPartial && status == 206);
}

} // namespace

void HttpClient::download(const QString& savePath, std::function<void(int, int)> progress)
{
    auto* file = new QFile(savePath);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file->close();
        delete file;
        const QString message = errorMessage("dkwjcc", "打开文件出错", savePath);
        QLOG_DEBUG() << message;
        if (d->interceptor)
            d->interceptor->m_bound = true;
        failUnsent(d->interceptor, message);
        return;
    }

    const RequestContext context = makeContext(d);
    QNetworkRequest request = buildRequest(d, Get);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = context.manager->get(request);
    d->reply = reply;
    bind(context.interceptor);
    releaseWithReply(reply, context.interceptor);
    file->setParent(reply);

    auto state = std::make_shared<DownloadState>();
    state->file = file;
    state->path = savePath;
    state->acceptPartial = request.hasRawHeader("Range");
    state->progress = std::move(progress);

    auto writeAvailable = [reply, state] {
        // After a failed write the reply is aborted and closed.
        if (state->writeFailed || !reply->isOpen())
            return;
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty())
            return;
        // A body that is not the file (an error page, an unfollowed redirect)
        // never reaches it.
        if (!acceptedStatus(reply, state->acceptPartial))
            return;
        bool ok = false;
        int total = reply->rawHeader("Content-Length").toInt(&ok);
        if (!ok)
            total = 0;
        if (state->file->write(chunk) != chunk.size()) {
            state->writeFailed = true;
            reply->abort();
            return;
        }
        if (state->progress)
            state->progress(total, chunk.size());
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, writeAvailable, Qt::DirectConnection);

    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [context, reply, state, writeAvailable] {
            // The tail of the body can arrive with the finish, without a readyRead.
            writeAvailable();
            // The file is complete and closed before anyone hears of it.
            const bool flushed = state->file->flush();
            state->file->close();
            if (!flushed || state->file->error() != QFileDevice::NoError)
                state->writeFailed = true;
            state->file->deleteLater();

            const int error = reply->error();
            const bool statusOk = acceptedStatus(reply, state->acceptPartial);
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QPointer<IHttpInterceptor> interceptor = context.interceptor;

            if (state->writeFailed) {
                const QString message = errorMessage("xrwjcc", "写入文件出错", state->path);
                QLOG_DEBUG() << "[结束] 失败:" << message;
                if (interceptor)
                    callFail(interceptor, message, -1);
            } else if (error != QNetworkReply::NoError || !statusOk) {
                const int code =
                    error != QNetworkReply::NoError ? error : int(QNetworkReply::UnknownContentError);
                const QString reason = error != QNetworkReply::NoError
                                           ? reply->errorString()
                                           : QStringLiteral("HTTP %1").arg(status);
                const QString message = errorMessage("xzsb", "下载失败", reason);
                QLOG_DEBUG() << "[结束] 失败:" << message << ": reply->error"
                             << HttpRedact::url(reply->url().toString()) << networkErrorName(code);
                if (interceptor)
                    callFail(interceptor, message, code);
            } else {
                const QString body = QStringLiteral("下载完成");
                QLOG_TRACE() << QStringLiteral("[结束] 成功: %1").arg(body);
                if (interceptor)
                    callSuccess(interceptor, body);
            }
            if (interceptor)
                callComplete(interceptor);
            release(context, reply);
        },
        Qt::DirectConnection);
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
    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto& item : qAsConst(d->params)) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(item.first));
        part.setBody(item.second.toUtf8());
        multiPart->append(part);
    }
    if (paths.isEmpty()) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\"; filename=\"no-name\""));
        part.setBody(data);
        multiPart->append(part);
    } else {
        const QString name = paths.size() == 1 ? QStringLiteral("file") : QStringLiteral("files");
        for (const QString& path : paths) {
            if (path.isEmpty())
                continue;
            auto* file = new QFile(path, multiPart);
            if (!file->open(QIODevice::ReadOnly)) {
                const QString message = QStringLiteral("%3[%2]: %1")
                                            .arg(path, file->errorString(), uiText("dkwjsb", "打开文件失败"));
                QLOG_DEBUG() << message;
                if (d->interceptor)
                    d->interceptor->m_bound = true;
                failUnsent(d->interceptor, message);
                multiPart->deleteLater();
                return;
            }
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(name, path));
            part.setBodyDevice(file);
            multiPart->append(part);
        }
    }

    const RequestContext context = makeContext(d);
    const QNetworkRequest request = buildRequest(d, Upload);
    QNetworkReply* reply = context.manager->post(request, multiPart);
    multiPart->setParent(reply);
    bind(context.interceptor);
    releaseWithReply(reply, context.interceptor);
    d->reply = reply;
    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [context, reply, multiPart] {
            multiPart->deleteLater();
            finishRequest(context, reply);
        },
        Qt::DirectConnection);
}

void HttpClient::abort()
{
    if (d->reply)
        d->reply->abort();
}
