// The shared library's tolerant parser, which also takes a document delivered
// as an escaped JSON string (the UI-text packs go through it).
#include "FuzzSupport.h"

#include "CommJsonHelper.h"

FUZZ_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    const QuilletComm::JsonHelper* helper = QuilletComm::JsonHelper::Get();
    const QJsonDocument doc = helper->Parse(input);
    FUZZ_CHECK(doc.isNull() || doc.isObject() || doc.isArray());
    // An ordinary document is taken as it stands.
    QJsonParseError error{};
    const QJsonDocument plain = QJsonDocument::fromJson(QString::fromUtf8(input).toUtf8(), &error);
    if (error.error == QJsonParseError::NoError)
        FUZZ_CHECK(doc == plain);
    helper->Parse(QString::fromUtf8(input));
    if (doc.isArray())
        helper->GetJson(doc.array());
    return 0;
}
