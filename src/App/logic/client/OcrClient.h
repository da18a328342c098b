#pragma once

#include "orm/client/BaseClient.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

// Reads the text of an image through Baidu's general OCR service
// ("general_basic"). The first recognition fetches the service's OAuth access
// token (client-credentials grant), which is kept for the rest of the run.
//
// The service host is the setting "/Engine/BaiduOcrHost" (HTTPS unless it
// names its own scheme); the client id and secret are the OCR engine's appKey
// and appSecret in the engine table (deployment settings, enciphered).
//
// Requests go out on the calling thread; replies, the continuation and the
// callback run on it through its event loop.
class OcrClient : public BaseClient
{
public:
    // (words, error, code): code 0 gives the recognised lines in the
    // service's order and an empty error; otherwise no words and a message.
    using Callback = std::function<void(const QStringList& words, const QString& error, int code)>;
    // (message, code): code 0 when a token is available.
    using Continuation = std::function<void(const QString& message, int code)>;

    static OcrClient& instance()
    {
        static OcrClient client;
        return client;
    }

    // Returns at once; the callback runs at most once, later (with a cached
    // token the request is sent before this returns). language: a code of the
    // OCR group, or "auto" in any letter case.
    void recognizeImage(const QImage& image, const QString& language, Callback callback);
    // The file as a QImage, then recognizeImage; a missing file is reported
    // and gives no callback.
    void recognizeFile(const QString& path, const QString& language, Callback callback);

    void getAccessToken(Continuation continuation);
    void requestGeneralBasic(const QImage& image, const QString& language, const Callback& callback);

    OcrClient(const OcrClient&) = delete;
    OcrClient& operator=(const OcrClient&) = delete;

private:
    OcrClient() = default;

    void onToken(const QString& body, const Continuation& continuation);
    static void onRecognized(const QString& body, const Callback& callback);
    static QString serviceUrl(const QString& path);

    QString m_accessToken;
};
