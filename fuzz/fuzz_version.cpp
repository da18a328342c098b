// Version texts: the installation's <appDir>/config/VERSION, and two versions
// compared (the input split at its first zero byte).
#include "FuzzSupport.h"

#include "util/UpgradeHelper.h"
#include "util/VersionText.h"

#include <QCoreApplication>

FUZZ_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    QByteArray first;
    QByteArray second;
    Fuzz::split(input, &first, &second);

    const QVector<int> a = VersionText::parts(QString::fromUtf8(first));
    const QVector<int> b = VersionText::parts(QString::fromUtf8(second));
    for (const int part : a)
        FUZZ_CHECK(part >= 0);
    FUZZ_CHECK(VersionText::compare(a, b) == -VersionText::compare(b, a));
    FUZZ_CHECK(VersionText::compare(a, a) == 0);

    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    Fuzz::writeAppFile(QStringLiteral("/config/VERSION"), input);
    const QString version = UpgradeHelper::instance()->version();
    // The installed version wins only when it is a version above the program's own.
    FUZZ_CHECK(version == QLatin1String("1.0.0") ||
               VersionText::compare(VersionText::parts(version), {1, 0, 0}) > 0);
    return 0;
}
