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

    // A plain object in UTF-8 is the table as it stands. (The pack is read in
    // text mode, which drops carriage returns; in JSON they are only blanks.)
    QJsonParseError error{};
    const QJsonDocument plain = QJsonDocument::fromJson(input, &error);
    const bool utf8 = QString::fromUtf8(input).toUtf8() == input;
    if (error.error == QJsonParseError::NoError && plain.isObject() && utf8 && !input.contains('\r')) {
        const QJsonObject table = plain.object();
        for (auto it = table.constBegin(); it != table.constEnd(); ++it)
            FUZZ_CHECK(LangHelper::getUIString(it.key(), QStringLiteral("\x01")) == it.value().toString());
    }
    FUZZ_CHECK(LangHelper::getUIString(QStringLiteral("\x02 absent"), QStringLiteral("x")) ==
               QLatin1String("x"));
    return 0;
}
