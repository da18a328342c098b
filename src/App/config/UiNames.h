#pragma once

#include <QMap>
#include <QString>
#include <QVector>

class QComboBox;

// Display names for the codes and keys the program stores.

// The translated name (context "TUI") of a device function (base 1000 with a
// QuilletActionType), a presenter effect mode (base 0) or a target kind (2000
// + kind); empty for a code without a name. The texts are those of the UI
// language at the first call and stay so.
QString functionTypeName(int base, int code);

// One item per code, in order: the name as text, the code as item data.
void fillFunctionTypeCombo(QComboBox* box, int base, QVector<int> codes);

// Texts for the keys that product catalogue files use as values: product-type
// names and user-manual addresses. Filled by loadUiDictionary.
extern QMap<QString, QString> uiDictionary;

// (Re)fills the dictionary in the current UI language: the two product-type
// names and one "KEY_MANUAL_<model>" address (context "TUrl") for each model
// of the product setting "/Setting/ManualModels" (names joined by ",").
// Entries of the same keys are replaced; nothing is removed.
void loadUiDictionary();

// Empty for an empty key; the dictionary's text; else the UI text of the key,
// or the key itself.
QString uiDictionaryText(const QString& key);
