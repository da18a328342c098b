// The settings file <appDir>/config/quillet.ini as start-up loads it, with
// the login tokens kept protected for the user. The input is the file; its
// bytes are also tried as a protected token, whose magic the target puts in
// front so the fuzzer reaches the cipher itself.
#include "FuzzSupport.h"

#include "config/Configurations.h"
#include "util/crypto/TokenProtector.h"

#include <QSettings>

FUZZ_INIT()

namespace {

const QString kIni = QStringLiteral("/config/quillet.ini");

void loadToken(const QByteArray& input)
{
    QSettings settings(Fuzz::appDir() + kIni, QSettings::IniFormat);
    settings.clear();
    settings.setValue(QStringLiteral("User/Token1"), QString::fromLatin1(("CVT1" + input).toBase64()));
    settings.setValue(QStringLiteral("User/Token2"), QString::fromLatin1(input.toBase64()));
    settings.sync();
    Configurations::instance().load();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool keyMade = false;
    if (!keyMade) {
        // The user's key exists, as after the first login.
        Configurations::instance().setTokens(QStringLiteral("access"), QStringLiteral("refresh"));
        keyMade = true;
    }
    const QByteArray input = Fuzz::bytes(data, size);
    Fuzz::writeAppFile(kIni, input);
    Configurations& settings = Configurations::instance();
    settings.load();
    settings.ignoreVersions();
    FUZZ_CHECK(settings.logLevel >= 0 && settings.logLevel <= 6);
    FUZZ_CHECK(!settings.defaultRecordPath.isEmpty());

    loadToken(input);
    return 0;
}
