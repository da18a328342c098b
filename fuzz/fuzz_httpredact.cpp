// The masking of secrets in request and reply texts before they reach a log
// line: a body (JSON, broken JSON, form items, anything) and a URL.
#include "FuzzSupport.h"

#include "orm/http/HttpRedact.h"

#include <QJsonDocument>

FUZZ_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(Fuzz::bytes(data, size));

    const QString masked = HttpRedact::text(text);
    // Masking what is masked changes nothing more (broken JSON that masking
    // made whole is only written compactly the second time).
    const QString twice = HttpRedact::text(masked);
    if (twice != masked) {
        const QJsonDocument once = QJsonDocument::fromJson(masked.trimmed().toUtf8());
        FUZZ_CHECK(!once.isNull() && QJsonDocument::fromJson(twice.toUtf8()) == once);
    }
    // A JSON document stays one.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.trimmed().toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && !doc.isNull())
        FUZZ_CHECK(!QJsonDocument::fromJson(masked.toUtf8()).isNull());

    const QString url = HttpRedact::url(text);
    FUZZ_CHECK(HttpRedact::url(url) == url);
    HttpRedact::url(QStringLiteral("https://127.0.0.1/api?") + text);
    return 0;
}
