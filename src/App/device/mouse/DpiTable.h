#pragma once

#include <QVector>

// The DPI steps of the mice's optical sensors: per sensor an ordered list of
// (code, DPI) pairs. The code is what the mouse reports in its status and what
// the DPI command carries.
namespace DpiTable {

struct Entry
{
    int code;
    int dpi;
};

using Table = QVector<Entry>;

// The table of a sensor index; only its low three bits select one, and the
// sensors 0 and 5 have none (empty).
const Table& forSensor(int sensorIndex);
// The ninth table, which no sensor index selects: the pod mouse's fixed steps.
const Table& podMouse();

// A reported code's step: the first entry whose code equals it or whose next
// entry's code is above it (a code between two steps takes the lower one).
// {index, DPI}: (-1, -1) for an empty table, (0, 0) for a code above the last.
struct Step
{
    int index;
    int dpi;
};
Step stepOf(const Table& table, int code);

// The entry with exactly this DPI; null when the table has none.
const Entry* entryOf(const Table& table, int dpi);

} // namespace DpiTable
