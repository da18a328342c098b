#include "orm/data/Meta_Field.h"

#include "orm/data/MetaClass.h"
#include "util/AppHelper.h"

#include <QDateTime>

Meta_Field::Meta_Field(void* (*address)(DataCore*), const QString& name, bool percentEncode)
    : m_address(address), m_name(name), m_percentEncode(percentEncode)
{}

Meta_Field::~Meta_Field() = default;

void Meta_Field::attachTo(MetaClass* owner)
{
    owner->addField(this);
}

// ---- int

Meta_Field_int::Meta_Field_int(MetaClass* owner, FieldRef<int> ref, const QString& name, bool percentEncode)
    : Meta_Field(ref.address, name, percentEncode)
{
    attachTo(owner);
}

QVariant Meta_Field_int::value(const DataCore* record) const
{
    return QVariant(member<int>(record));
}

QJsonValue Meta_Field_int::jsonValue(const DataCore* record) const
{
    return QJsonValue(member<int>(record));
}

void Meta_Field_int::setFromString(DataCore* record, const QString& text) const
{
    member<int>(record) = text.isEmpty() ? NullInt : text.toInt(nullptr, 10);
}

void Meta_Field_int::setFromVariant(DataCore* record, const QVariant& value) const
{
    member<int>(record) = value.toInt();
}

void Meta_Field_int::setFromJson(DataCore* record, const QJsonValue& value) const
{
    member<int>(record) = value.toInt(0);
}

bool Meta_Field_int::isValidText(const QString& text) const
{
    return AppHelper::isInteger(text);
}

bool Meta_Field_int::isNull(const DataCore* record) const
{
    return member<int>(record) == NullInt;
}

// ---- qint64

Meta_Field_qint64::Meta_Field_qint64(MetaClass* owner, FieldRef<qint64> ref, const QString& name,
                                     bool percentEncode)
    : Meta_Field(ref.address, name, percentEncode)
{
    attachTo(owner);
}

QVariant Meta_Field_qint64::value(const DataCore* record) const
{
    return QVariant(member<qint64>(record));
}

QJsonValue Meta_Field_qint64::jsonValue(const DataCore* record) const
{
    return QJsonValue(member<qint64>(record));
}

void Meta_Field_qint64::setFromString(DataCore* record, const QString& text) const
{
    member<qint64>(record) = text.isEmpty() ? NullInt64 : text.toLongLong(nullptr, 10);
}

void Meta_Field_qint64::setFromVariant(DataCore* record, const QVariant& value) const
{
    member<qint64>(record) = value.toLongLong();
}

void Meta_Field_qint64::setFromJson(DataCore* record, const QJsonValue& value) const
{
    // The JSON parser keeps integer tokens as 64-bit integers; a double would
    // round every id above 2^53.
    const QVariant exact = value.toVariant();
    if (exact.userType() == QMetaType::LongLong || exact.userType() == QMetaType::Int) {
        member<qint64>(record) = exact.toLongLong();
        return;
    }
    member<qint64>(record) = QString::number(value.toDouble(0), 'f', 0).toLongLong(nullptr, 10);
}

bool Meta_Field_qint64::isValidText(const QString& text) const
{
    return AppHelper::isInteger(text);
}

bool Meta_Field_qint64::isNull(const DataCore* record) const
{
    return member<qint64>(record) == NullInt64;
}

// ---- double

Meta_Field_double::Meta_Field_double(MetaClass* owner, FieldRef<double> ref, const QString& name,
                                     bool percentEncode)
    : Meta_Field(ref.address, name, percentEncode)
{
    attachTo(owner);
}

QVariant Meta_Field_double::value(const DataCore* record) const
{
    return QVariant(member<double>(record));
}

QJsonValue Meta_Field_double::jsonValue(const DataCore* record) const
{
    return QJsonValue(member<double>(record));
}

void Meta_Field_double::setFromString(DataCore* record, const QString& text) const
{
    member<double>(record) = text.isEmpty() ? NullDouble : text.toDouble();
}

void Meta_Field_double::setFromVariant(DataCore* record, const QVariant& value) const
{
    member<double>(record) = value.toDouble();
}

void Meta_Field_double::setFromJson(DataCore* record, const QJsonValue& value) const
{
    member<double>(record) = value.toDouble(0);
}

bool Meta_Field_double::isValidText(const QString& text) const
{
    return AppHelper::isDecimal(text);
}

bool Meta_Field_double::isNull(const DataCore* record) const
{
    // Written so that NaN, which compares false with everything, counts as null.
    return !(member<double>(record) < NullDouble);
}

// ---- bool

Meta_Field_bool::Meta_Field_bool(MetaClass* owner, FieldRef<bool> ref, const QString& name,
                                 bool percentEncode)
    : Meta_Field(ref.address, name, percentEncode)
{
    attachTo(owner);
}

QVariant Meta_Field_bool::value(const DataCore* record) const
{
    return QVariant(member<bool>(record));
}

QJsonValue Meta_Field_bool::jsonValue(const DataCore* record) const
{
    return QJsonValue(member<bool>(record));
}

void Meta_Field_bool::setFromString(DataCore* record, const QString& text) const
{
    member<bool>(record) = !(text == QLatin1String("0") || text.toUpper() == QLatin1String("FALSE"));
}

void Meta_Field_bool::setFromVariant(DataCore* record, const QVariant& value) const
{
    member<bool>(record) = value.toBool();
}

void Meta_Field_bool::setFromJson(DataCore* record, const QJsonValue& value) const
{
    member<bool>(record) = value.toBool(false);
}

bool Meta_Field_bool::isValidText(const QString& text) const
{
    if (text == QLatin1String("0") || text == QLatin1String("1"))
        return true;
    const QString upper = text.toUpper();
    return upper == QLatin1String("FALSE") || upper == QLatin1String("TRUE");
}

// ---- QString

Meta_Field_QString::Meta_Field_QString(FieldRef<QString> ref, const QString& name, bool percentEncode)
    : Meta_Field(ref.address, name, percentEncode)
{}

Meta_Field_QString::Meta_Field_QString(MetaClass* owner, FieldRef<QString> ref, const QString& name,
                                       bool percentEncode)
    : Meta_Field_QString(ref, name, percentEncode)
{
    attachTo(owner);
}

QVariant Meta_Field_QString::value(const DataCore* record) const
{
    return QVariant(member<QString>(record));
}

QJsonValue Meta_Field_QString::jsonValue(const DataCore* record) const
{
    return QJsonValue(member<QString>(record));
}

void Meta_Field_QString::setFromString(DataCore* record, const QString& text) const
{
    member<QString>(record) = text;
}

void Meta_Field_QString::setFromVariant(DataCore* record, const QVariant& value) const
{
    member<QString>(record) = value.toString();
}

void Meta_Field_QString::setFromJson(DataCore* record, const QJsonValue& value) const
{
    member<QString>(record) = value.toString();
}

bool Meta_Field_QString::isNull(const DataCore* record) const
{
    return member<QString>(record).isEmpty();
}

bool Meta_Field_QString::isIpAddress(const DataCore* record) const
{
    QByteArray text = member<QString>(record).toUtf8();
    int begin = 0;
    int end = text.size();
    while (begin < end && text.at(begin) == ' ')
        ++begin;
    while (end > begin && text.at(end - 1) == ' ')
        --end;
    if (begin == end || end - begin >= 100)
        return false;

    int dots = 0;
    int segmentValue = 0;
    int segmentLength = 0;
    bool leadingZero = false;
    auto segmentOk = [&] { return segmentValue <= 255 && !(segmentValue > 0 && leadingZero); };

    for (int i = begin; i < end; ++i) {
        const char c = text.at(i);
        if (c == '.') {
            if (segmentLength == 0 || !segmentOk())
                return false;
            if (++dots > 3)
                return false;
            segmentValue = 0;
            segmentLength = 0;
            leadingZero = false;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        if (segmentLength == 0)
            leadingZero = c == '0';
        ++segmentLength;
        // Capped so that a long run of digits cannot overflow; anything above 255 fails anyway.
        segmentValue = qMin(segmentValue * 10 + (c - '0'), 1000);
    }
    return segmentLength > 0 && segmentOk() && dots == 3;
}

// ---- date-time text

Meta_Field_DateTimeString::Meta_Field_DateTimeString(MetaClass* owner, FieldRef<QString> ref,
                                                     const QString& name, bool percentEncode)
    : Meta_Field_QString(ref, name, percentEncode)
{
    attachTo(owner);
}

bool Meta_Field_DateTimeString::isValidText(const QString& text) const
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid() ||
           QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}
