/*
 * Converts record members from text, variants and JSON, with one descriptor form per member type.
 * The shared template stores whatever fromString or fromVariant returns, while setFromJson writes
 * the member directly. For numbers, empty text becomes the null marker that isNull later
 * recognises. isValidText is a separate check that no setter here calls, so a caller who wants bad
 * text refused must ask first.
 */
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
    // Called from the typed constructors once the base part is built, because addField takes its
    // key from name().
    owner->addField(this);
}

// ---- int

int Meta_Field_int::fromString(const QString& text) const
{
    // Only empty text gives the marker; text that does not parse, such as "abc" or "1.5", gives 0.
    return text.isEmpty() ? NullInt : text.toInt(nullptr, 10);
}

int Meta_Field_int::fromVariant(const QVariant& value) const
{
    return value.toInt();
}

void Meta_Field_int::setFromJson(DataCore* record, const QJsonValue& value) const
{
    // A JSON null, a string such as "5" or a fraction such as 1.5 gives 0, not the null marker.
    member(record) = value.toInt(0);
}

bool Meta_Field_int::isValidText(const QString& text) const
{
    return AppHelper::isInteger(text);
}

bool Meta_Field_int::isNull(const DataCore* record) const
{
    return member(record) == NullInt;
}

// ---- qint64

qint64 Meta_Field_qint64::fromString(const QString& text) const
{
    return text.isEmpty() ? NullInt64 : text.toLongLong(nullptr, 10);
}

qint64 Meta_Field_qint64::fromVariant(const QVariant& value) const
{
    return value.toLongLong();
}

void Meta_Field_qint64::setFromJson(DataCore* record, const QJsonValue& value) const
{
    // The JSON parser keeps integer tokens as 64-bit integers; a double would
    // round every id above 2^53.
    const QVariant exact = value.toVariant();
    if (exact.userType() == QMetaType::LongLong || exact.userType() == QMetaType::Int) {
        member(record) = exact.toLongLong();
        return;
    }
    // Reached by values that did not arrive as integers. Formatting without decimals rounds to
    // whole-number text first, so 2.7 becomes "3" and then 3; a string or JSON null becomes 0.
    member(record) = QString::number(value.toDouble(0), 'f', 0).toLongLong(nullptr, 10);
}

bool Meta_Field_qint64::isValidText(const QString& text) const
{
    return AppHelper::isInteger(text);
}

bool Meta_Field_qint64::isNull(const DataCore* record) const
{
    return member(record) == NullInt64;
}

// ---- double

double Meta_Field_double::fromString(const QString& text) const
{
    return text.isEmpty() ? NullDouble : text.toDouble();
}

double Meta_Field_double::fromVariant(const QVariant& value) const
{
    return value.toDouble();
}

void Meta_Field_double::setFromJson(DataCore* record, const QJsonValue& value) const
{
    member(record) = value.toDouble(0);
}

bool Meta_Field_double::isValidText(const QString& text) const
{
    return AppHelper::isDecimal(text);
}

bool Meta_Field_double::isNull(const DataCore* record) const
{
    // Written so that NaN, which compares false with everything, counts as null.
    return !(member(record) < NullDouble);
}

// ---- bool

bool Meta_Field_bool::fromString(const QString& text) const
{
    // Empty text counts as true here, since a bool has no null marker to stand for it.
    return !(text == QLatin1String("0") || text.toUpper() == QLatin1String("FALSE"));
}

bool Meta_Field_bool::fromVariant(const QVariant& value) const
{
    return value.toBool();
}

void Meta_Field_bool::setFromJson(DataCore* record, const QJsonValue& value) const
{
    member(record) = value.toBool(false);
}

bool Meta_Field_bool::isValidText(const QString& text) const
{
    if (text == QLatin1String("0") || text == QLatin1String("1"))
        return true;
    const QString upper = text.toUpper();
    return upper == QLatin1String("FALSE") || upper == QLatin1String("TRUE");
}

// ---- QString

QString Meta_Field_QString::fromString(const QString& text) const
{
    return text;
}

QString Meta_Field_QString::fromVariant(const QVariant& value) const
{
    return value.toString();
}

void Meta_Field_QString::setFromJson(DataCore* record, const QJsonValue& value) const
{
    member(record) = value.toString();
}

bool Meta_Field_QString::isNull(const DataCore* record) const
{
    return member(record).isEmpty();
}

// Scans the text once, building each segment's value digit by digit. A segment is checked when its
// dot arrives, and the last one after the loop.
bool Meta_Field_QString::isIpAddress(const DataCore* record) const
{
    QByteArray text = member(record).toUtf8();
    int begin = 0;
    int end = text.size();
    // Only blanks are stripped; a tab stays and fails the digit test.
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
    // Zeros before a non-zero value are refused: "0" passes, "01" does not, and "256" fails the
    // range.
    auto segmentOk = [&] { return segmentValue <= 255 && !(segmentValue > 0 && leadingZero); };

    for (int i = begin; i < end; ++i) {
        const char c = text.at(i);
        if (c == '.') {
            // Catches an empty segment, as in "1..2.3" or a leading dot.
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
    // The base was built through the constructor that skips joining, so the descriptor enters the
    // table once, from here.
    attachTo(owner);
}

bool Meta_Field_DateTimeString::isValidText(const QString& text) const
{
    // The whole text must match one format and name a real day, so 30 February fails.
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid() ||
           QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}
