#pragma once

#include <QDialog>
#include <QKeySequence>

class QKeySequenceEdit;

// The modal dialog in which the user presses a key combination for the
// M key's shortcut. OK accepts only once a key was captured; acceptance
// stores it in the current device's settings record (which saves itself).
class ShortcutkeyDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ShortcutkeyDialog(QWidget* parent = nullptr);

    // The captured key text, as stored in mKey_shortcut_Str.
    QString keyName() const;

    void accept() override;

private:
    QKeySequenceEdit* m_edit = nullptr;
};
