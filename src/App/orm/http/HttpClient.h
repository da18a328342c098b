#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QDebug;
class QNetworkAccessManager;
class HttpClient;
class HttpHelper;

namespace HttpRequest {

// The reply handler bound to one request. The client calls exactly one of
// onSuccess/onFail, then onComplete, and then destroys the interceptor; a
// request that never went out (a file that cannot be opened) gets only the
// fail call and is destroyed after it.
class IHttpInterceptor : public QObject
{
    Q_OBJECT

public:
    IHttpInterceptor(HttpClient* owner, HttpHelper* helper);
    ~IHttpInterceptor() override;

    // The handle the interceptor was registered through. The handle is usually
    // gone before the reply arrives; it clears this pointer when it dies.
    HttpClient* owner = nullptr;
    // Client-level handlers: when set they replace the interceptor's own slot.
    std::function<void(const QString&)> successOverride;
    std::function<void(const QString&, int)> failOverride;
    std::function<void()> completeOverride;
    // Turns a non-zero result code into the message shown to the user.
    std::function<QString(int)> errorText;
    HttpHelper* helper = nullptr;

    // Whether the interceptor was made for a handle; log lines that name the
    // request only appear then.
    bool hasOwner() const { return m_hadOwner; }
    // The request as it went out (secrets masked), kept for log lines written
    // after the handle is gone. Empty before the request is sent.
    QString requestUrl() const;
    QString requestDump() const;
    // The request's reply carries credentials (HttpClient::secretReply).
    bool hasSecretReply() const { return m_secretReply; }

public slots:
    virtual void onSuccess(const QString& body) = 0;
    virtual void onFail(const QString& text, int code) = 0;
    virtual void onComplete() = 0;

private:
    friend class ::HttpClient;
    QString m_requestUrl;
    QString m_requestDump;
    bool m_hadOwner = false;
    bool m_bound = false; // handed to a request, which will destroy it
    bool m_secretReply = false;
};

// The caller's three handlers of a concrete interceptor. The setters return
// the interceptor itself, so a caller chains them on what a request function
// returned: request()->success(...)->fail(...). An empty handler silences its
// outcome.
template <typename Self, typename Success, typename Fail> class InterceptorHandlers : public IHttpInterceptor
{
public:
    using SuccessFn = Success;
    using FailFn = Fail;
    using CompleteFn = std::function<void()>;

    using IHttpInterceptor::IHttpInterceptor;

    Self* success(SuccessFn fn)
    {
        successHandler = std::move(fn);
        return static_cast<Self*>(this);
    }
    Self* fail(FailFn fn)
    {
        failHandler = std::move(fn);
        return static_cast<Self*>(this);
    }
    Self* complete(CompleteFn fn)
    {
        completeHandler = std::move(fn);
        return static_cast<Self*>(this);
    }

    void onComplete() override
    {
        if (completeHandler)
            completeHandler();
    }

    SuccessFn successHandler;
    FailFn failHandler;
    CompleteFn completeHandler;
};

} // namespace HttpRequest

struct HttpClientData;

// Asynchronous HTTP request builder. A request function makes one as a local
// value, registers an interceptor, adds parameters, sends and lets the handle
// go; the request runs on and its reply reaches the interceptor later, in the
// same thread, through the event loop.
class HttpClient
{
public:
    explicit HttpClient(const QString& url);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpClient& param(const QString& name, const QVariant& value);
    HttpClient& queryParam(const QString& name, const QVariant& value);
    HttpClient& params(const QMap<QString, QVariant>& map);
    HttpClient& header(const QString& name, const QString& value);
    HttpClient& headers(const QMap<QString, QString>& map);
    HttpClient& json(const QString& text);
    HttpClient& useJson(bool on);
    HttpClient& charset(const QString& name);
    // Null: every request makes (and releases) its own manager.
    HttpClient& setManager(QNetworkAccessManager* manager);
    HttpClient& interceptor(HttpRequest::IHttpInterceptor* interceptor);
    HttpClient& success(std::function<void(const QString&)> fn);
    HttpClient& fail(std::function<void(const QString&, int)> fn);
    HttpClient& complete(std::function<void()> fn);
    HttpClient& errorText(std::function<QString(int)> fn);
    // The reply carries credentials (tokens) under names of its own: log lines
    // and dumps show only its envelope's result code and message.
    HttpClient& secretReply(bool on = true);
    // The request carries the user's own text (a text to translate) in its
    // query or body, and its reply does too: log lines and dumps show the URL
    // without its query and the bodies only by their size; interceptors log
    // the reply as a secret one.
    HttpClient& privateText(bool on = true);

    void get();
    void post();
    void put();
    void remove();
    // Streams the reply into a file beside savePath, moved over savePath only
    // on success, so a failure leaves an existing file as it was and creates
    // none. A 206 to a request with a Range header continues the existing file.
    // progress gets the Content-Length (0 when unknown) and the size of each
    // chunk. Redirects are followed unless they lead to a less safe scheme.
    // Success means status 200 (206 for a request with a Range header), every
    // byte written and the file in place.
    void download(const QString& savePath, std::function<void(int total, int chunk)> progress);
    // Multipart form: the parameters, then the files (part "file" for one file,
    // "files" for several) or the bytes as "file" named "no-name".
    void upload(const QString& path);
    void upload(const QStringList& paths);
    void upload(const QByteArray& data);
    // Stops the last request sent from this handle; its completion then runs
    // with the abort error. A manager supplied with setManager stays with its
    // owner: deleting it here would take the running replies, and with them the
    // completion that releases the interceptor.
    void abort();

    QString url() const;
    HttpRequest::IHttpInterceptor* currentInterceptor() const;
    // "[URL]", "[Header]" and "[body]" of the request, secrets masked.
    void dump(QDebug& stream) const;
    // The JSON body as a POST would send it.
    QByteArray jsonBody() const;

    // name=value items joined by "&", every character outside the unreserved
    // set escaped (so "+", "&", "=" and "%" in a value arrive as given).
    static QString encodeItems(const QList<QPair<QString, QString>>& items);
    // The name of a QNetworkReply::NetworkError ("ConnectionRefusedError"), or
    // the number when it has none.
    static QString networkErrorName(int code);

private:
    void send(int method);
    // Hands the interceptor to the request just sent, with a copy of what went out.
    void bind(HttpRequest::IHttpInterceptor* interceptor);
    void uploadFiles(const QStringList& paths, const QByteArray& data);

    HttpClientData* d;
};
