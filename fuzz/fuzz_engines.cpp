// The engine file <appDir>/config/engines.json as the registry reads it at
// first use. The first input byte picks the form: odd, the rest is the file as
// it stands (base64 of the cipher text); even, the rest is the plain JSON, which
// the target enciphers under the configured key as a deployment would, so the
// fuzzer reaches the table itself.
#include "FuzzSupport.h"

#include "config/Engines.h"
#include "util/crypto/QAESEncryption.h"

#include <QSettings>

FUZZ_INIT()

namespace {

const QByteArray kKey = QByteArrayLiteral("FuzzKeyFuzzKeyFuzzKey-24");

void writeSettings()
{
    static bool written = false;
    if (written)
        return;
    QSettings settings(Fuzz::appDir() + QStringLiteral("/config/quillet.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Engine/Key"), QString::fromLatin1(kKey));
    settings.setValue(QStringLiteral("Engine/XfAppIdB"), QStringLiteral("b2b2b2b2"));
    written = true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    writeSettings();
    QByteArray file = Fuzz::bytes(data + 1, size - 1);
    if ((data[0] & 1) == 0) {
        const QAESEncryption aes(QAESEncryption::AES_192, QAESEncryption::ECB, QAESEncryption::PKCS7);
        file = aes.encode(file, kKey).toBase64();
    }
    Fuzz::writeAppFile(QStringLiteral("/config/engines.json"), file);

    Engines engines;
    const QMap<QString, EngineConfig*> loaded = engines.engineMap;
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it) {
        EngineConfig* config = it.value();
        FUZZ_CHECK(config != nullptr);
        FUZZ_CHECK(engines.getEngine(config->category, it.key()) == config);
        config->toString();
        config->getUrl(0);
        // What a language settings file may name: the same engine through the relay.
        engines.getEngine(config->category, it.key() + QStringLiteral(",transfer"));
    }
    engines.toString();
    return 0;
}
