// The program's JSON entry point over a reply body or file: plain and
// percent-encoded.
#include "FuzzSupport.h"

#include "util/JsonHelper.h"

FUZZ_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    for (const bool percentDecode : {false, true}) {
        const QJsonDocument doc = JsonHelper::Parse(input, percentDecode);
        // Null, or a document with an object or array at the top.
        FUZZ_CHECK(doc.isNull() || doc.isObject() || doc.isArray());
    }
    // The document is all of the bytes as they stand: taken whole or not at all.
    QJsonParseError error{};
    const QJsonDocument plain =
        QJsonDocument::fromJson(QString::fromUtf8(input.constData(), input.size()).toUtf8(), &error);
    if (error.error == QJsonParseError::NoError)
        FUZZ_CHECK(JsonHelper::Parse(input) == plain);
    else
        FUZZ_CHECK(JsonHelper::Parse(input).isNull());
    const QJsonDocument fromText = JsonHelper::ParseString(QString::fromUtf8(input));
    FUZZ_CHECK(fromText.isNull() || fromText.isObject() || fromText.isArray());
    return 0;
}
