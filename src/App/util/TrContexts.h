#pragma once

// The translation contexts of texts that belong to no one class: notices
// (toasts and dialogs), backend messages and UI texts. TNotify::tr("...") is
// QCoreApplication::translate("TNotify", "..."), and lupdate reads it as a text
// of that context, so the translation files can list it.

#include <QCoreApplication>

class TNotify
{
    Q_DECLARE_TR_FUNCTIONS(TNotify)
};

class TMsg
{
    Q_DECLARE_TR_FUNCTIONS(TMsg)
};

class TUI
{
    Q_DECLARE_TR_FUNCTIONS(TUI)
};
