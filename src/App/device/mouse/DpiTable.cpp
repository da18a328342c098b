/*
 * Keeps the DPI steps in one static list of tables and searches them by code or by DPI.
 */
#include "device/mouse/DpiTable.h"

namespace DpiTable {

namespace {

const Table& tableAt(int position)
{
    static const QVector<Table> tables = {
        {},
        {{0, 600}, {1, 800}, {2, 1000}, {3, 1200}, {4, 1600}},
        {{16, 600}, {21, 800}, {26, 1000}, {32, 1200}, {42, 1600}, {48, 1800}, {63, 2400}},
        {{0, 600}, {1, 800}, {2, 1000}, {3, 1200}, {4, 1600}},
        {{0, 800}, {1, 1000}, {2, 1200}, {3, 1600}},
        {},
        {{14, 800}, {20, 1200}, {27, 1600}, {40, 2400}, {54, 3200}, {66, 4000}},
        {{16, 600}, {21, 800}, {26, 1000}, {32, 1200}, {42, 1600}, {48, 1800}, {63, 2400}},
        {{27, 800}, {40, 1200}, {53, 1600}, {67, 2000}, {80, 2400}},
    };
    return tables.at(position);
}

} // namespace

const Table& forSensor(int sensorIndex)
{
    // The mask keeps the position within 0 to 7: index 13 reads table 5, and 8 reads table 0, not
    // the pod mouse's.
    return tableAt(sensorIndex & 7);
}

const Table& podMouse()
{
    return tableAt(8);
}

Step stepOf(const Table& table, int code)
{
    if (table.isEmpty())
        return {-1, -1};
    for (int i = 0; i < table.size(); ++i) {
        // Needs codes in ascending order. In the table starting at 16, code 23 passes 16 (next is
        // 21) and stops at 21 (next is 26), giving {1, 800}; code 10 gives the first step.
        const bool nextAbove = i + 1 < table.size() && table.at(i + 1).code > code;
        if (table.at(i).code == code || nextAbove)
            return {i, table.at(i).dpi};
    }
    return {0, 0};
}

const Entry* entryOf(const Table& table, int dpi)
{
    for (const Entry& entry : table) {
        if (entry.dpi == dpi)
            return &entry;
    }
    return nullptr;
}

} // namespace DpiTable
