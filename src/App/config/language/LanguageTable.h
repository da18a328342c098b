#pragma once

#include "config/Engines.h"

#include <QVector>

// The built-in rows of the language table, as data. Languages turns them into
// its indexed rows once, at construction.
namespace LanguageTable {

struct Row
{
    Engines::EngineType type;
    const char* key;    // group, or group and variant joined by ","
    const char* param;  // the code the engine takes
    const char* accent; // non-null: the row carries this accent as the second part of its full param
    const char* uiKey;  // UI-text key of the display text; null: the Qt translation in context "Languages"
    const char* defaultText; // display text when the UI texts lack the key
    int urlIndex;            // which of the engine's URLs the row uses
};

struct Group
{
    Engines::EngineType type;
    bool restartIds; // the group numbers its rows from 1
    const Row* rows;
    int count;
};

// In insertion order.
const QVector<Group>& groups();

} // namespace LanguageTable
