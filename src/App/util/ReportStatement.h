#pragma once

#include <QDebug>
#include <QString>

// The body of one report statement: the items streamed into it become one
// message text (QDebug's spacing and quoting), sent by the owning helper's
// destructor.
class ReportStatement
{
public:
    explicit ReportStatement(int level) : level(level), qtDebug(&buffer) {}
    ReportStatement(const ReportStatement&) = delete;
    ReportStatement& operator=(const ReportStatement&) = delete;

    QDebug& stream() { return qtDebug; }

protected:
    ~ReportStatement() = default;

    int level;
    QString buffer;
    QDebug qtDebug;
};
