#pragma once

#include <QString>

// One column of a data-bound table, as described in config/uiConfig/table/*.xml.
struct TableColumnConfig
{
    QString fieldName;
    QString fieldDisplayName;
    bool edited = false;
    int width = 0;
    QString validation;
    QString tableName;
};
