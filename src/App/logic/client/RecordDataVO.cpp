/*
 * Maps a recording between its members and a database row. columns(), columnTypes() and values()
 * are parallel lists matched by position alone, so a new column must enter all three at the same
 * index. fromRecord() reads by name and needs the column added too, but does not depend on the
 * order.
 */
#include "logic/client/RecordDataVO.h"

#include <QVariant>

QStringList RecordDataVO::columns()
{
    return {QStringLiteral("time"), QStringLiteral("duration"), QStringLiteral("content"),
            QStringLiteral("code"), QStringLiteral("filePath"), QStringLiteral("createTime")};
}

QStringList RecordDataVO::columnTypes()
{
    return {QStringLiteral("TEXT"), QStringLiteral("TEXT"), QStringLiteral("TEXT"),
            QStringLiteral("TEXT"), QStringLiteral("TEXT"), QStringLiteral("INTEGER")};
}

QVariantList RecordDataVO::values() const
{
    // An unset text is stored as '' rather than NULL.
    const auto text = [](const QString& value) { return value.isNull() ? QStringLiteral("") : value; };
    return {text(time), text(duration), text(content), text(code), text(filePath), createTime};
}

RecordDataVO RecordDataVO::fromRecord(const QSqlRecord& record)
{
    RecordDataVO row;
    // A column missing from the record yields an invalid QVariant, which converts to 0 or an empty
    // string, not an error.
    row.id = record.value(QStringLiteral("id")).toInt();
    row.time = record.value(QStringLiteral("time")).toString();
    row.duration = record.value(QStringLiteral("duration")).toString();
    row.content = record.value(QStringLiteral("content")).toString();
    row.code = record.value(QStringLiteral("code")).toString();
    row.filePath = record.value(QStringLiteral("filePath")).toString();
    row.createTime = record.value(QStringLiteral("createTime")).toLongLong();
    return row;
}
