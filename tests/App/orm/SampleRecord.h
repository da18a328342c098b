#pragma once

#include "QsLog.h"
#include "QsLogDest.h"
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

// Collects the log lines written while it lives (trace and up).
class LogCollector
{
public:
    LogCollector()
    {
        QsLogging::Logger::destroyInstance();
        lines().clear();
        QsLogging::Logger::instance().setLoggingLevel(QsLogging::TraceLevel);
        QsLogging::Logger::instance().addDestination(
            QsLogging::DestinationFactory::MakeFunctorDestination(&LogCollector::collect));
    }
    ~LogCollector() { QsLogging::Logger::destroyInstance(); }

    static QStringList& lines()
    {
        static QStringList collected;
        return collected;
    }
    QStringList matching(const QString& part) const { return lines().filter(part); }

private:
    static void collect(const QString& message, QsLogging::Level) { lines() << message; }
};
