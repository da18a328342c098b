#pragma once

#include <QStringList>
#include <QVector>

// How the focused program pastes. Most take Ctrl+V; terminals send Ctrl+V to
// the program that runs in them and paste on other keys: xterm and its kin on
// Shift+Insert, from the primary selection, the VTE, Qt and GPU terminals on
// Ctrl+Shift+V, from the clipboard.
struct PasteKeys
{
    QVector<int> keys; // Qt keys of the chord, pressed in order
    bool selection = false; // pastes the primary selection, which must hold the text too
    QString name;           // for the log: "Ctrl + V" ...

    // The paste of a program whose window has this class (X11 WM_CLASS:
    // instance and class names, any case).
    static PasteKeys forWindowClass(const QStringList& windowClass);
    // Of the program that has the keyboard focus now.
    static PasteKeys forFocusedWindow();
};
