#pragma once

#include "LogCollector.h"
#include "orm/data/NotifyData.h"

#include <QStringList>

// A record with one field of every form, declared the way the program's
// records are. "Label" starts with a capital so that member order in JSON (by
// code unit) differs from the table's upper-cased order.
class SampleRecord : public NotifyData
{
public:
    DataCore* clone() const override { return new SampleRecord(*this); }
    const MetaClass* metaClass() const override
    {
        META_CLASS_BEGIN(SampleRecord, "SampleRecord")
        META_FIELD(Meta_Field_int, number, "number", false)
        META_FIELD(Meta_Field_qint64, big, "big", false)
        META_FIELD(Meta_Field_double, ratio, "ratio", false)
        META_FIELD(Meta_Field_bool, flag, "flag", false)
        META_FIELD(Meta_Field_QString, name, "name", false)
        META_FIELD(Meta_Field_DateTimeString, when, "when", false)
        META_FIELD(Meta_Field_QString, label, "Label", false)
        META_FIELD(Meta_Field_QString, note, "note", true)
        META_CLASS_END()
    }

    int number = 0;
    qint64 big = 0;
    double ratio = 0;
    bool flag = false;
    QString name;
    QString when;
    QString label;
    QString note;
};

// The log lines written since it was made (trace and up), gathered by the
// shared collector.
class LogCollector
{
public:
    LogCollector() { TestSupport::installLogCollector(QsLogging::TraceLevel); }

    const QStringList& lines()
    {
        m_lines += TestSupport::takeLog();
        return m_lines;
    }
    QStringList matching(const QString& part) { return lines().filter(part); }

private:
    QStringList m_lines;
};
