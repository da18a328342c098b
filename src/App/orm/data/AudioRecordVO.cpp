/*
 * Ties a recording's members to their JSON names and derives display texts for a list of
 * recordings. The field table drives the reading and writing inherited from DataCore.
 * formatRecordList() is a separate pass over loaded records, to be run again when createTime or
 * duration changes.
 */
#include "orm/data/AudioRecordVO.h"

#include <QCoreApplication>
#include <QDateTime>

DataCore* AudioRecordVO::clone() const
{
    return new AudioRecordVO(*this);
}

const MetaClass* AudioRecordVO::metaClass() const
{
    // The id is mapped as text here, so the rule in DataCore::toVariantMap() that drops an integer
    // id of 0 or less does not touch it.
    META_CLASS_BEGIN(AudioRecordVO, "AudioRecordVO")
    META_FIELD(Meta_Field_QString, id, "id", false)
    META_FIELD(Meta_Field_qint64, userid, "userid", false)
    META_FIELD(Meta_Field_QString, filename, "filename", false)
    META_FIELD(Meta_Field_QString, filepath, "filepath", false)
    META_FIELD(Meta_Field_QString, location, "location", false)
    META_FIELD(Meta_Field_QString, channalname, "channalname", false)
    META_FIELD(Meta_Field_QString, content, "content", false)
    META_FIELD(Meta_Field_QString, productname, "productname", false)
    META_FIELD(Meta_Field_QString, status, "status", false)
    META_FIELD(Meta_Field_QString, translatedText, "translatedText", false)
    META_FIELD(Meta_Field_DateTimeString, recordTime, "recordTime", false)
    META_FIELD(Meta_Field_QString, duration, "duration", false)
    META_FIELD(Meta_Field_qint64, createTime, "createTime", false)
    META_FIELD(Meta_Field_QString, attr1, "attr1", false)
    META_FIELD(Meta_Field_QString, attr2, "attr2", false)
    META_FIELD(Meta_Field_QString, ossPath, "ossPath", false)
    META_FIELD(Meta_Field_QString, recordTitle, "recordTitle", false)
    META_FIELD(Meta_Field_QString, createTimeStr, "createTimeStr", false)
    META_FIELD(Meta_Field_QString, durationStr, "durationStr", false)
    META_CLASS_END()
}

void formatRecordList(QVector<AudioRecordVO>& records)
{
    for (AudioRecordVO& record : records) {
        record.createTimeStr = QDateTime::fromMSecsSinceEpoch(record.createTime)
                                   .toLocalTime()
                                   .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        // Cleared first because the parts below are appended: a second pass would otherwise double
        // the text, and a skipped record would keep its old one.
        record.durationStr.clear();
        // toInt() gives 0 for text that is no whole number, such as "" or "3.5".
        const int seconds = record.duration.toInt();
        if (seconds <= 0)
            continue;
        // For 3725 this gives 1 hour, 125 / 60 = 2 minutes and 5 seconds; 3600 shows the hour
        // alone.
        const int hours = seconds / 3600;
        const int minutes = seconds % 3600 / 60;
        const int rest = seconds % 60;
        if (hours >= 1)
            record.durationStr += QCoreApplication::translate("TUI", "%1小时").arg(hours);
        if (minutes > 0)
            record.durationStr += QCoreApplication::translate("TUI", "%1分").arg(minutes);
        if (rest > 0)
            record.durationStr += QCoreApplication::translate("TUI", "%1秒").arg(rest);
    }
}
