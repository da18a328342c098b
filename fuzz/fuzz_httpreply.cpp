// A reply body as the HTTP client hands it to the interceptors (decoded as
// UTF-8): the backend envelope, a typed object and array, and the raw form,
// each as a success and as the body of a failed reply.
#include "FuzzSupport.h"

#include "orm/data/KeywordVO.h"
#include "orm/data/UserVO.h"
#include "orm/http/HttpInterceptor.h"
#include "orm/http/RawHttpInterceptor.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextCodec>

FUZZ_INIT()

using namespace HttpRequest;

namespace {

// The result code the envelope carries, as the interceptors must read it.
QString expectedRc(const QString& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8());
    if (!doc.isObject())
        return QString();
    const QJsonObject object = doc.object();
    const QJsonValue rc = object.value(object.contains(QLatin1String("data")) ? QLatin1String("rc")
                                                                              : QLatin1String("resp_code"));
    return rc.isString() ? rc.toString() : QString();
}

struct Seen
{
    int successes = 0;
    int failures = 0;
    int code = 0;
};

template <typename I, typename Success>
void runTyped(HttpClient& client, const QString& body, Success success)
{
    const bool ok = expectedRc(body) == QLatin1String("0");
    Seen seen;
    auto* interceptor = attachInterceptor<I>(client);
    interceptor->success([&seen, success](const Response& r, const auto& value) {
        ++seen.successes;
        success(r, value);
    });
    interceptor->fail([&seen](const Response&, int code) {
        ++seen.failures;
        seen.code = code;
    });
    interceptor->onSuccess(body);
    FUZZ_CHECK(seen.successes == (ok ? 1 : 0) && seen.failures == (ok ? 0 : 1));
    FUZZ_CHECK(ok || seen.code == 1);
    interceptor->onFail(body, 203);
    FUZZ_CHECK(seen.failures == (ok ? 1 : 2) && seen.code == 203);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString body = QTextCodec::codecForName("UTF-8")->toUnicode(Fuzz::bytes(data, size));
    const bool ok = expectedRc(body) == QLatin1String("0");
    {
        HttpClient client(QStringLiteral("http://127.0.0.1:9/api/user?access_token=abc&keyword=voice"));
        client.param(QStringLiteral("password"), QStringLiteral("secret")).param(QStringLiteral("name"), 1);

        Seen seen;
        auto* envelope = attachInterceptor<DefaultHttpInterceptor>(client);
        envelope->errorText = [](int code) { return QStringLiteral("error %1").arg(code); };
        envelope->success([&seen](const Response&) { ++seen.successes; });
        envelope->fail([&seen](const Response&, int code) {
            ++seen.failures;
            seen.code = code;
        });
        envelope->onSuccess(body);
        FUZZ_CHECK(seen.successes == (ok ? 1 : 0) && seen.failures == (ok ? 0 : 1));
        FUZZ_CHECK(ok || seen.code != 0);
        envelope->onFail(body, 299);

        // Without handlers: the interceptors' own log lines and dumps.
        attachInterceptor<DefaultHttpInterceptor>(client)->onSuccess(body);
        attachInterceptor<DefaultHttpInterceptor>(client)->onFail(body, 5);
        attachInterceptor<DataInterceptor<UserVO>>(client)->onSuccess(body);

        runTyped<DataInterceptor<UserVO>>(client, body, [](const Response&, const UserVO& user) {
            FUZZ_CHECK(!user.toJson(true).isEmpty());
        });
        runTyped<ArrayInterceptor<KeywordVO>>(client, body,
                                              [](const Response&, const QVector<KeywordVO>&) {});

        QString raw;
        auto* rawInterceptor = attachInterceptor<RawHttpInterceptor>(client);
        rawInterceptor->onSuccess(body);
        rawInterceptor->onFail(body, 404);
        rawInterceptor->success([&raw](const QString& text) { raw = text; });
        rawInterceptor->onSuccess(body);
        FUZZ_CHECK(raw == body);
    }
    // The client's interceptors go with the next turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
