#pragma once

#include <QObject>

// Swallows the key chords that one mouse firmware sends as keyboard input
// (Ctrl+Alt+Shift with A, B, G, P, V, X, Y or Z) before a web page sees them.
// Every web view owns one and installs it on itself.
class SimKeyFilter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Ctrl+Alt+Shift exactly (no other modifier) with one of the eight keys.
    static bool isBlockedChord(int key, Qt::KeyboardModifiers modifiers);

    bool eventFilter(QObject* watched, QEvent* event) override;
};
