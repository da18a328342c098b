#pragma once

#include <QDialog>

#include <memory>

class KeyLineEdit;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

// Captures the key combination that the current device's custom-shortcut key
// sends and stores it in the device's settings on OK. The route
// operation/shortcutKey runs it modally and answers the page with keyName().
// Main thread only.
class ShortcutkeyDialog : public QDialog
{
    Q_OBJECT

public:
    ShortcutkeyDialog();
    ~ShortcutkeyDialog() override;

    // The last accepted combination's text ("Ctrl+Shift+K"); empty before one.
    QString keyName() const { return m_keyName; }
    int modifiers() const { return m_modifiers; }
    int key() const { return m_key; }
    KeyLineEdit* lineEdit() const;

public slots:
    // Keeps the line edit's latest capture, replacing any earlier one.
    void on_sigKeyChange(Qt::KeyboardModifiers modifiers, int key, QString keyName);
    // Writes the capture into the current device's settings and closes
    // Accepted. Without a capture, a current device with a settings record,
    // or the record's three shortcut fields it closes Rejected, writing
    // nothing.
    void accept() override;
    void reject() override;

private:
    struct Form;
    std::unique_ptr<Form> ui;
    int m_modifiers = 0;
    int m_key = 0;
    QString m_keyName;
};
