// A UI-text pack, <folder>/<lang>.json, as the language switch loads it, and
// the lookups over it.
#include "FuzzSupport.h"

#include "LangHelper.h"

#include <QJsonDocument>
#include <QJsonObject>

FUZZ_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    Fuzz::writeAppFile(QStringLiteral("/config/language/en.json"), input);
    LangHelper::loadLangJson(Fuzz::appDir() + QStringLiteral("/config/language/"), QStringLiteral("en"));

    // A plain object is the table as it stands.
    QJsonParseError error{};
    const QJsonDocument plain = QJsonDocument::fromJson(input, &error);
    if (error.error == QJsonParseError::NoError && plain.isObject() && !input.contains('\0')) {
        const QJsonObject table = plain.object();
        for (auto it = table.constBegin(); it != table.constEnd(); ++it)
            FUZZ_CHECK(LangHelper::getUIString(it.key(), QStringLiteral("\x01")) == it.value().toString());
    }
    FUZZ_CHECK(LangHelper::getUIString(QStringLiteral("\x02 absent"), QStringLiteral("x")) ==
               QLatin1String("x"));
    return 0;
}
