/*
 * Builds the three key translation tables from shared groups of code pairs. Each group is written
 * once, Qt code first, and forward or reverse decides which side becomes the lookup key. The
 * tables are filled during static initialisation, so static objects of other source files cannot
 * count on them in their constructors.
 */
#include "device/KeyCodeTables.h"

#include <QVector>
#include <Qt>

#include <utility>

namespace {

// Taking these from windows.h instead would not mix with this enum: its macros of the same names
// would replace the enumerators.
enum VirtualKey {
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_F1 = 0x70,
};

using Pairs = QVector<std::pair<int, int>>;

// Qt code first; the later pair of a code wins when the table is built.
Pairs namedPairs()
{
    // Key_Return must follow Key_Enter, as both share VK_RETURN and the reverse table keeps the
    // later one.
    return {{Qt::ControlModifier, VK_CONTROL}, {Qt::ShiftModifier, VK_SHIFT}, {Qt::AltModifier, VK_MENU},
            {Qt::Key_Enter, VK_RETURN},        {Qt::Key_Return, VK_RETURN},   {Qt::Key_Tab, VK_TAB},
            {Qt::Key_CapsLock, VK_CAPITAL},    {Qt::Key_Escape, VK_ESCAPE}};
}

// Letters and digits carry their own code in both worlds.
Pairs letterAndDigitPairs()
{
    Pairs pairs;
    for (int key = Qt::Key_A; key <= Qt::Key_Z; ++key)
        pairs.append({key, key});
    for (int key = Qt::Key_0; key <= Qt::Key_9; ++key)
        pairs.append({key, key});
    return pairs;
}

Pairs functionKeyPairs()
{
    Pairs pairs;
    // Both code ranges are contiguous, so one offset serves both: i = 4 pairs Key_F5 with 0x74.
    for (int i = 0; i < 12; ++i)
        pairs.append({Qt::Key_F1 + i, VK_F1 + i});
    return pairs;
}

QHash<int, int> forward(const QVector<Pairs>& groups)
{
    QHash<int, int> table;
    for (const Pairs& pairs : groups)
        for (const auto& pair : pairs)
            table.insert(pair.first, pair.second);
    return table;
}

QHash<int, int> reverse(const QVector<Pairs>& groups)
{
    QHash<int, int> table;
    for (const Pairs& pairs : groups)
        for (const auto& pair : pairs)
            table.insert(pair.second, pair.first);
    return table;
}

} // namespace

const QHash<int, int> qtKeyToVirtualKey = forward({namedPairs(), letterAndDigitPairs(), functionKeyPairs()});
const QHash<int, int> virtualKeyToQtKey = reverse({namedPairs(), letterAndDigitPairs()});
const QHash<int, int> virtualKeyToQtFunctionKey =
    reverse({Pairs{{Qt::ControlModifier, VK_CONTROL}}, functionKeyPairs()});
