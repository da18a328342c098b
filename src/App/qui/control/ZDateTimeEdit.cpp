/*
 * Edits a date and time kept as text in a bound field. Signals stay blocked from construction
 * until the first refresh ends, and again while each refresh loads the value, so only later
 * changes reach DateTimeEdit_dateTimeChanged, which writes them in Format.
 */
#include "qui/control/ZDateTimeEdit.h"

#include "orm/data/DataCore.h"

ZDateTimeEdit::ZDateTimeEdit(QWidget* parent) : QDateTimeEdit(parent)
{
    setEnabled(false);
    setDisplayFormat(QString::fromLatin1(Format));
    connect(this, &QDateTimeEdit::dateTimeChanged, this, &ZDateTimeEdit::DateTimeEdit_dateTimeChanged);
    blockSignals(true);
}

void ZDateTimeEdit::refresh()
{
    setEnabled(false);
    blockSignals(true);
    if (isBound()) {
        setEnabled(true);
        setCalendarPopup(true);
        if (const Meta_Field* field = boundMetaField()) {
            // The field tables carry no attribute list yet, so no field has rules.
            applyAttribute(QString());
            const QString text = field->value(boundRecord()).toString();
            QDateTime value = QDateTime::fromString(text, QString::fromLatin1(Format));
            // Text holding only year, month and day becomes midnight of that day; text that fits
            // neither form leaves the shown time unchanged.
            if (!value.isValid())
                value = QDateTime(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
            if (value.isValid())
                setDateTime(value);
        }
    }
    blockSignals(false);
}

void ZDateTimeEdit::applyAttribute(const QString& attribute)
{
    if (attribute.isEmpty())
        return;
    // Keeping empty parts holds names and values in step: "A||DATETIMECHECK|LESSNOW" gives the
    // pairs (A, empty) and (DATETIMECHECK, LESSNOW).
    const QStringList parts = attribute.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // The limit is one hour (3600000 ms) past the moment of this call and does not move on
        // with the clock.
        if (parts.at(i).toUpper() == QLatin1String("DATETIMECHECK") &&
            parts.at(i + 1).toUpper() == QLatin1String("LESSNOW"))
            setMaximumDateTime(QDateTime::currentDateTime().addMSecs(3600000));
    }
}

void ZDateTimeEdit::DateTimeEdit_dateTimeChanged(const QDateTime& dateTime)
{
    if (isBound())
        boundRecord()->setValue(boundField(), dateTime.toString(QString::fromLatin1(Format)));
}
