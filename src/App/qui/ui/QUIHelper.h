#pragma once

#include <QString>

#include <functional>

// Static UI helpers of the widget kit.
class QUIHelper
{
public:
    // A modal QUIMessageBox (0 message, 1 confirm, 2 error) over the main window,
    // frameless, no countdown; returns exec()'s result (16384 for OK).
    static int showMessageBox(const QString& text, int type);

    // Where message boxes go. Tests and headless runs install a handler that
    // answers at once; an empty handler restores the modal box.
    using MessageBoxHandler = std::function<int(const QString& text, int type)>;
    static void setMessageBoxHandler(MessageBoxHandler handler);
};
