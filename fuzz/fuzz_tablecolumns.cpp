// The column descriptions of a data-bound table,
// <appDir>/config/uiConfig/table/<name>.xml, for one table and for all.
#include "FuzzSupport.h"

#include "util/AppHelper.h"
#include "util/TableColumnConfig.h"

FUZZ_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The same bytes are read through both calls below, so their results can be compared with each
    // other.
    Fuzz::writeAppFile(QStringLiteral("/config/uiConfig/table/records.xml"), Fuzz::bytes(data, size));
    QVector<TableColumnConfig> all;
    const bool any = AppHelper::loadDataConfig(QStringLiteral("records"), QString(), &all);
    // A failed load must leave the output vector empty.
    FUZZ_CHECK(any || all.isEmpty());
    QVector<TableColumnConfig> one;
    const bool found = AppHelper::loadDataConfig(QStringLiteral("records"), QStringLiteral("a"), &one);
    // The columns of one table are part of those of all tables, so finding "a" implies the
    // unfiltered call succeeded and returned at least as many.
    FUZZ_CHECK(!found || any);
    FUZZ_CHECK(one.size() <= all.size());
    for (const TableColumnConfig& column : qAsConst(one))
        FUZZ_CHECK(column.tableName == QLatin1String("a"));
    return 0;
}
