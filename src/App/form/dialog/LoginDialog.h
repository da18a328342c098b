#pragma once

#include <QDialog>

#include <memory>

namespace AccountForms {
class CodeCountdown;
}
class ClickableLabel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

// Account login by password (first tab) or by a verification code (second
// tab) through the first-version login (LoginBL). Opens the register dialog
// in register or reset mode. Main thread only.
class LoginDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LoginDialog(QWidget* parent = nullptr);
    ~LoginDialog() override;

    QTabWidget* tabWidget() const;
    AccountForms::CodeCountdown* countdown() const { return m_countdown; }

public slots:
    void on_btnLogin1_clicked(bool checked);
    void on_btnGetCode_clicked(bool checked);
    // The two account fields show the same account.
    void on_leUserName1_textChanged(QString text);
    void on_leUserName2_textChanged(QString text);

private:
    void openRegister(bool resetMode);

    struct Form;
    std::unique_ptr<Form> ui;
    AccountForms::CodeCountdown* m_countdown = nullptr;
};
