#pragma once

#include <QDialog>

#include <memory>

namespace AccountForms {
class CodeCountdown;
}

// Registers a new account, or in reset mode sets a new password, with a
// verification code sent to the account, through the first-version login
// (LoginBL). Goes back to a new login dialog. Main thread only.
class RegisterDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RegisterDialog(bool resetMode, QWidget* parent = nullptr);
    ~RegisterDialog() override;

    void setUserName(const QString& account);
    bool isResetMode() const { return m_resetMode; }
    AccountForms::CodeCountdown* countdown() const { return m_countdown; }

public slots:
    void on_btnGetCode_clicked(bool checked);
    // Checks the account, the two passwords and, when registering, the
    // agreement, in this order; then registers or resets.
    void on_btnLogin_clicked(bool checked);
    void on_btnGoToLogin_clicked(bool checked);

private:
    void submitReset(const QString& account, const QString& password, const QString& code);
    void submitRegistration(const QString& account, const QString& password, const QString& code);

    struct Form;
    std::unique_ptr<Form> ui;
    bool m_resetMode;
    AccountForms::CodeCountdown* m_countdown = nullptr;
};
