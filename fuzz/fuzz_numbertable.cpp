// A number table file (rows split by ";", numbers by ","), loaded, saved and
// loaded again.
#include "FuzzSupport.h"

#include "util/AppHelper.h"

FUZZ_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = Fuzz::appDir() + QStringLiteral("/config/table.txt");
    Fuzz::writeAppFile(QStringLiteral("/config/table.txt"), Fuzz::bytes(data, size));
    QList<QList<QVariant>> rows;
    FUZZ_CHECK(AppHelper::loadNumberTable(path, &rows));

    QByteArray text;
    AppHelper::numberTableToText(rows, &text);
    FUZZ_CHECK(AppHelper::saveNumberTable(path, rows));
    QList<QList<QVariant>> back;
    FUZZ_CHECK(AppHelper::loadNumberTable(path, &back));
    // Compared as text: "nan" is a number of the table too, and never equal to itself.
    QByteArray again;
    AppHelper::numberTableToText(back, &again);
    FUZZ_CHECK(again == text);
    return 0;
}
