/*
 * Lays out one form that serves two jobs, creating an account and resetting a password, and sends
 * its input to LoginBL. m_resetMode, fixed at construction, picks the button text, whether the
 * agreement counts, the kind of code request and the final call. The login button first checks the
 * input locally, then hands it to submitReset() or submitRegistration(), whose callbacks report
 * the result and close the dialog on success. Since a reply can come after the dialog is gone,
 * both callbacks reach it through a QPointer.
 */
#include "form/dialog/RegisterDialog.h"

#include "form/dialog/AccountForms.h"
#include "form/dialog/LoginDialog.h"
#include "logic/businessLogic/login/LoginBL.h"
#include "qui/control/Toast.h"
#include "util/AppHelper.h"
#include "util/TrContexts.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Used twice in submitReset(): passed along with the success toast and as the wait before the
// login dialog replaces this one.
constexpr int kResetNoticeMs = 1000;
constexpr int kBackToLoginMs = 50;

QLineEdit* field(QWidget* parent, const char* name, const QString& placeholder, QLineEdit::EchoMode echo,
                 bool clearButton)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(placeholder);
    edit->setEchoMode(echo);
    edit->setClearButtonEnabled(clearButton);
    return edit;
}

QPushButton* formButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

// The widgets belong to their Qt parents, not to this struct, so destroying it frees only the
// pointers. They hold no valid value until setupUi() has run.
struct RegisterDialog::Form
{
    QVBoxLayout* verticalLayout;
    QLineEdit* leUserName;
    QFrame* fmGetCode;
    QLineEdit* leCode;
    QPushButton* btnGetCode;
    QLineEdit* lePassword1;
    QLineEdit* lePassword2;
    QPushButton* btnLogin;
    QPushButton* btnGoToLogin;
    QFrame* fmAgreement;
    QCheckBox* cbAgreed;
    QLabel* lbAgreement;
    QFrame* lineFrame;
    QFrame* thirdPartyWidget;

    // The order of the addWidget calls is the order of the rows from top to bottom. The object
    // names of the three buttons matter as well, because the click slots are connected by them.
    void setupUi(QDialog* dialog)
    {
        dialog->resize(450, 441);
        dialog->setModal(true);
        dialog->setWindowTitle(QStringLiteral("  "));
        verticalLayout = new QVBoxLayout(dialog);
        leUserName =
            field(dialog, "leUserName", RegisterDialog::tr("请输入手机号或者邮箱"), QLineEdit::Normal, true);
        verticalLayout->addWidget(leUserName);

        fmGetCode = new QFrame(dialog);
        fmGetCode->setObjectName(QStringLiteral("fmGetCode"));
        auto* codeRow = new QHBoxLayout(fmGetCode);
        codeRow->setContentsMargins(0, 0, 0, 0);
        // PasswordEchoOnEdit shows the characters while they are being typed and masks them once
        // editing ends, unlike the two password fields, which mask them from the start.
        leCode = field(fmGetCode, "leCode", RegisterDialog::tr("请输入验证码"), QLineEdit::PasswordEchoOnEdit,
                       false);
        btnGetCode = formButton(fmGetCode, "btnGetCode", RegisterDialog::tr("获取验证码"));
        codeRow->addWidget(leCode);
        codeRow->addWidget(btnGetCode);
        verticalLayout->addWidget(fmGetCode);

        lePassword1 =
            field(dialog, "lePassword1", RegisterDialog::tr("请输入您的密码"), QLineEdit::Password, true);
        lePassword2 =
            field(dialog, "lePassword2", RegisterDialog::tr("请再次输入您的密码"), QLineEdit::Password, true);
        verticalLayout->addWidget(lePassword1);
        verticalLayout->addWidget(lePassword2);

        btnLogin = formButton(dialog, "btnLogin", RegisterDialog::tr("注册"));
        btnGoToLogin = formButton(dialog, "btnGoToLogin", RegisterDialog::tr("返回"));
        btnGoToLogin->setProperty("form", QStringLiteral("login"));
        verticalLayout->addWidget(btnLogin);
        verticalLayout->addWidget(btnGoToLogin);

        fmAgreement = new QFrame(dialog);
        fmAgreement->setObjectName(QStringLiteral("fmAgreement"));
        auto* agreementRow = new QHBoxLayout(fmAgreement);
        agreementRow->setContentsMargins(0, 0, 0, 0);
        cbAgreed = new QCheckBox(fmAgreement);
        cbAgreed->setObjectName(QStringLiteral("cbAgreed"));
        cbAgreed->setFixedWidth(16);
        cbAgreed->setChecked(true);
        lbAgreement = new QLabel(fmAgreement);
        lbAgreement->setObjectName(QStringLiteral("lbAgreement"));
        agreementRow->addWidget(cbAgreed);
        agreementRow->addWidget(lbAgreement, 1);
        verticalLayout->addWidget(fmAgreement);

        lineFrame = AccountForms::orLineFrame(dialog, RegisterDialog::tr("或者"));
        thirdPartyWidget =
            AccountForms::thirdPartyFrame(dialog, RegisterDialog::tr("微信"), RegisterDialog::tr("抖音"));
        verticalLayout->addWidget(lineFrame);
        verticalLayout->addWidget(thirdPartyWidget);
        // The expanding spacer takes up the spare height, so the rows stay together at the top,
        // also when some of them are hidden.
        verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    }
};

RegisterDialog::RegisterDialog(bool resetMode, QWidget* parent)
    : QDialog(parent), ui(new Form), m_resetMode(resetMode)
{
    // Has to come first: the lines below use the widgets it creates, and connectSlotsByName()
    // finds only children that already exist and have their object names.
    ui->setupUi(this);
    // setWindowFlags() replaces the whole set of flags, so the help button must be switched off
    // after it.
    setWindowFlags(Qt::Drawer);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Connects each on_<objectName>_clicked slot to the child of that name. Renaming a button or a
    // slot on its own still compiles, but the click then no longer arrives.
    QMetaObject::connectSlotsByName(this);
    m_countdown = new AccountForms::CodeCountdown(ui->btnGetCode);
    ui->lineFrame->hide();
    ui->thirdPartyWidget->hide();
    AccountForms::setAgreement(ui->lbAgreement);
    // The form is built with the register texts, and reset mode changes them here. The hidden
    // agreement is also left out of the checks in on_btnLogin_clicked().
    if (resetMode) {
        ui->btnLogin->setText(TUI::tr("找回密码"));
        ui->fmAgreement->hide();
    }
}

// Defined here, where Form is a complete type, because unique_ptr needs that to delete it; the
// header only declares Form.
RegisterDialog::~RegisterDialog() = default;

void RegisterDialog::setUserName(const QString& account)
{
    ui->leUserName->setText(account);
}

void RegisterDialog::on_btnGetCode_clicked(bool)
{
    // The second argument is true when registering and false when resetting. The countdown passed
    // along was built on the button that was just clicked.
    AccountForms::requestVerifyCode(LoginBL::instance(), !m_resetMode, ui->leUserName->text(), m_countdown);
}

// The first check that fails decides the message. With an empty account and two different
// passwords, for example, only the account is reported. An empty password field is caught before
// the comparison, so two empty fields do not pass as equal.
void RegisterDialog::on_btnLogin_clicked(bool)
{
    const QString account = ui->leUserName->text();
    const QString password = ui->lePassword1->text();
    QString refusal;
    if (account.isEmpty())
        refusal = TNotify::tr("用户名不能为空!");
    else if (password.isEmpty() || ui->lePassword2->text().isEmpty())
        refusal = TNotify::tr("密码不能为空!");
    else if (password != ui->lePassword2->text())
        refusal = TNotify::tr("两次密码不一致, 请确认后再次输入!");
    else if (!m_resetMode && !ui->cbAgreed->isChecked())
        refusal = TNotify::tr("请同意用户协议和隐私协议!");
    // An empty refusal means that every check passed; otherwise nothing is sent and the form keeps
    // its input.
    if (!refusal.isEmpty()) {
        AccountForms::toast(Toast::Warning, refusal);
        return;
    }
    if (m_resetMode)
        submitReset(account, password, ui->leCode->text());
    else
        submitRegistration(account, password, ui->leCode->text());
}

void RegisterDialog::submitReset(const QString& account, const QString& password, const QString& code)
{
    // The pointer turns null when the dialog is destroyed, so the callback can run later without
    // touching a dead object.
    QPointer<RegisterDialog> guard(this);
    LoginBL::instance()->updatePwd(account, password, code, [guard](const QString& message, int result) {
        // Zero means success. With any other result the message is shown as an error and the
        // dialog stays open for another try.
        if (result != 0) {
            AccountForms::toast(Toast::Error, message);
            return;
        }
        AccountForms::toast(Toast::Info, TNotify::tr("重置成功, 返回登录页面登录!"), kResetNoticeMs);
        if (!guard)
            return;
        // The dialog is also the timer's context object: if it is destroyed during the wait, the
        // lambda does not run, which is why guard is used there without another check.
        QTimer::singleShot(kResetNoticeMs, guard, [guard] {
            guard->accept();
            auto* login = new LoginDialog(AppHelper::instance()->mainWidget());
            // Nothing keeps a pointer to the new login dialog, so it has to delete itself when it
            // closes.
            login->setAttribute(Qt::WA_DeleteOnClose);
            login->show();
        });
    });
}

void RegisterDialog::submitRegistration(const QString& account, const QString& password, const QString& code)
{
    QPointer<RegisterDialog> guard(this);
    LoginBL::instance()->registerUser(account, password, code, [guard](const QString& message, int result) {
        if (result != 0) {
            AccountForms::toast(Toast::Error, message);
            return;
        }
        AccountForms::toast(Toast::Info, TNotify::tr("注册成功"));
        // The success toast appears even if the dialog has gone in the meantime; only closing it
        // depends on the guard.
        if (guard)
            guard->accept();
    });
}

void RegisterDialog::on_btnGoToLogin_clicked(bool)
{
    // Created without a parent because this dialog deletes itself shortly afterwards and would
    // take a child with it.
    auto* login = new LoginDialog(nullptr);
    login->setAttribute(Qt::WA_DeleteOnClose);
    login->show();
    // The login dialog is shown first and this one goes 50 ms later, so the two overlap briefly.
    // deleteLater() requires that this dialog was created with new.
    QTimer::singleShot(kBackToLoginMs, this, [this] {
        hide();
        deleteLater();
    });
}
