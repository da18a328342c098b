#pragma once

#include <QString>

// How this installation runs. Written on the main thread by the edition and area
// decision, read everywhere.
class RunEnv
{
public:
    // Edition name; also the file name of the per-edition language settings.
    static QString edition;
    // 1 Chinese mainland, 2 elsewhere (also after a failed lookup), 0 undecided;
    // a value from the settings file is kept as it is.
    static int area;
    // Location text of the area lookup; empty until it answered.
    static QString address;
};
