#pragma once

#include "orm/data/BaseVO.h"

#include <QVector>

// One voice recording as the backend keeps it. Its text id hides the numeric id
// of BaseVO in the field table; the numeric one is copied along but not mapped.
class AudioRecordVO : public BaseVO
{
public:
    AudioRecordVO() = default;
    AudioRecordVO(const AudioRecordVO&) = default;
    AudioRecordVO& operator=(const AudioRecordVO&) = default;

    DataCore* clone() const override;
    const MetaClass* metaClass() const override;

    QString id;
    qint64 userid = 0;
    QString filename;
    QString filepath;
    QString location;
    QString channalname;
    QString content;
    QString productname;
    QString status;
    QString translatedText;
    QString recordTime;    // "yyyy-MM-dd hh:mm:ss" or "yyyy-MM-dd"
    QString duration;      // whole seconds
    qint64 createTime = 0; // ms since 1970-01-01 UTC
    QString attr1;
    QString attr2;
    QString ossPath;
    QString recordTitle;
    QString createTimeStr;
    QString durationStr;
};

// Fills createTimeStr (local time) and durationStr ("1小时2分5秒") of each record.
void formatRecordList(QVector<AudioRecordVO>& records);
