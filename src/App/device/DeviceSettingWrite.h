#pragma once

#include <QString>
#include <QVariant>

class BaseSetting;

// Writes one field of a device's settings record by name (which saves the
// record's file). The main thread writes the records too (web UI, quit) and
// saves them, so a device logic on a listener thread hands its write over
// there; in the main thread it happens at once. The store keeps its records
// until exit, so a queued write always finds its record.
void writeDeviceSetting(BaseSetting* record, const QString& field, const QVariant& value);
