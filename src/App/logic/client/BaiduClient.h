#pragma once

#include "orm/client/BaseClient.h"

#include <QDateTime>
#include <QString>

#include <functional>

class DeviceContext;
struct EngineConfig;

// The text translation entry point. The service is the engine of the target
// language's entry in the translation language table: Baidu general text
// translation, the Google web translation endpoint or iFlytek machine
// translation (ITS). Every request sent is counted twice: in the backend's
// usage statistics and as a usage event.
//
// Requests are built and sent on the calling thread; the reply and the
// callback come back on it through its event loop.
class BaiduClient : public BaseClient
{
public:
    // (text, code, from, to): code 0 a result, 1 an error whose message is the
    // text. from and to are the language codes Baidu reports; the other
    // services give empty texts.
    using Callback =
        std::function<void(const QString& text, int code, const QString& from, const QString& to)>;

    static BaiduClient& instance();

    // Returns at once; the callback runs later, at most once. from and to are
    // stored language parameters, passed to the service as they are. asking
    // is the device whose function asks: its quota flag is checked and the
    // request is counted under it (none: no quota to check, counted as a
    // usage event only).
    void translateText(const QString& text, const QString& from, const QString& to, Callback callback,
                       DeviceContext* asking);

    // GET of the engine's first URL with q, from, to, appid, salt (the
    // engine's appKey) and sign.
    void request(const QString& text, const QString& from, const QString& to, const EngineConfig& engine,
                 const Callback& callback);
    // Lower-case hex MD5 of appId + text + salt + secret (UTF-8, raw text).
    static QString sign(const QString& appId, const QString& text, const QString& salt,
                        const QString& secret);
    static void translate(const QString& body, const Callback& callback);

    BaiduClient(const BaiduClient&) = delete;
    BaiduClient& operator=(const BaiduClient&) = delete;

private:
    BaiduClient() = default;
};

// The Google web translation endpoint ("gtx" client). No state.
class GoolgeClient
{
public:
    static void request(const QString& text, const QString& from, const QString& to,
                        const EngineConfig& engine, const BaiduClient::Callback& callback);
    static void translate(const QString& body, const BaiduClient::Callback& callback);
};

// iFlytek machine translation (ITS) with its HMAC-signed URL. No state.
class XfTranslateClient
{
public:
    static void request(const QString& text, const QString& from, const QString& to,
                        const EngineConfig& engine, const BaiduClient::Callback& callback);
    // url?authorization=..&host=..&date=..: host is the URL's text between
    // "://" and the next "/" (port included); the signature covers
    // "POST <path> HTTP/1.1"; only the date is percent-encoded.
    static QString signUrl(const QString& url, const QString& apiKey, const QString& apiSecret,
                           const QString& path, const QDateTime& now = QDateTime::currentDateTimeUtc());
    // The request body on one line, members in the service's order; every
    // inserted value is a JSON string.
    static QString requestBody(const QString& appId, const QString& from, const QString& to,
                               const QString& text);
    static void translate(const QString& body, const BaiduClient::Callback& callback);
};
