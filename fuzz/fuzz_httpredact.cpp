// The masking of secrets in request and reply texts before they reach a log
// line: a body (JSON, cut-off JSON, form items, anything), a URL and a free
// text such as an error string.
#include "FuzzSupport.h"

#include "orm/http/HttpRedact.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

FUZZ_INIT()

namespace {

// What the masked copy of a complete document must hold: the mask for the
// value of a secret member at any depth, a string value masked as a text of
// its own, everything else as it was.
void expectMasked(const QJsonValue& original, const QJsonValue& masked, bool secret)
{
    if (secret) {
        FUZZ_CHECK(masked == QJsonValue(HttpRedact::mask()));
    } else if (original.isObject()) {
        FUZZ_CHECK(masked.isObject());
        const QJsonObject before = original.toObject();
        const QJsonObject after = masked.toObject();
        FUZZ_CHECK(before.keys() == after.keys());
        for (auto it = before.constBegin(); it != before.constEnd(); ++it)
            expectMasked(it.value(), after.value(it.key()), HttpRedact::isSecretName(it.key()));
    } else if (original.isArray()) {
        FUZZ_CHECK(masked.isArray());
        const QJsonArray before = original.toArray();
        const QJsonArray after = masked.toArray();
        FUZZ_CHECK(before.size() == after.size());
        for (int i = 0; i < before.size(); ++i)
            expectMasked(before.at(i), after.at(i), false);
    } else if (original.isString()) {
        FUZZ_CHECK(masked == QJsonValue(HttpRedact::text(original.toString())));
    } else {
        FUZZ_CHECK(masked == original);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(Fuzz::bytes(data, size));

    const QString masked = HttpRedact::text(text);
    // Masking what is masked changes nothing more (a form text comes back
    // without the blanks around it).
    FUZZ_CHECK(HttpRedact::text(masked).trimmed() == masked.trimmed());
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && !doc.isNull()) {
        const QJsonDocument out = QJsonDocument::fromJson(masked.toUtf8(), &error);
        FUZZ_CHECK(error.error == QJsonParseError::NoError);
        const auto top = [](const QJsonDocument& d) {
            return d.isObject() ? QJsonValue(d.object()) : QJsonValue(d.array());
        };
        expectMasked(top(doc), top(out), false);
    }

    const QString url = HttpRedact::url(text);
    FUZZ_CHECK(HttpRedact::url(url) == url);
    const QString message = HttpRedact::message(text);
    FUZZ_CHECK(HttpRedact::message(message) == message);
    HttpRedact::message(text, QUrl(text));
    HttpRedact::message(QStringLiteral("Error transferring ") + text +
                            QStringLiteral(" - server replied: Not Found"),
                        QUrl(text));
    return 0;
}
