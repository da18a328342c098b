/*
 * Signs a user in with either a password or a verification code, one tab for each. The two account
 * fields mirror each other, so the account survives a change of tab. Button clicks and text
 * changes reach their slots by object name, and the login logic answers through callbacks that may
 * outlive the dialog. Success accepts the dialog, while the two link labels replace it with the
 * register dialog in one of its two modes.
 */
#include "form/dialog/LoginDialog.h"

#include "form/dialog/AccountForms.h"
#include "form/dialog/RegisterDialog.h"
#include "logic/businessLogic/login/LoginBL.h"
#include "qui/control/ClickableLabel.h"
#include "qui/control/Toast.h"
#include "util/TrContexts.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QLineEdit* field(QWidget* parent, const char* name, const QString& placeholder, QLineEdit::EchoMode echo)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(placeholder);
    edit->setEchoMode(echo);
    edit->setClearButtonEnabled(true);
    return edit;
}

// The anchor has no href, so it only lends the text its look; the click arrives through
// ClickableLabel::clicked.
ClickableLabel* linkLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new ClickableLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setText(QStringLiteral("<a style=' text-decoration: none'>%1</a>").arg(text));
    return label;
}

} // namespace

// Holds plain pointers without owning them: the dialog's parent-child tree deletes the widgets.
// The object names set below are part of the wiring, since the on_..._clicked and
// on_..._textChanged slots are found by them.
struct LoginDialog::Form
{
    QVBoxLayout* verticalLayout;
    QTabWidget* tabWidget;
    QWidget* tab1;
    QLineEdit* leUserName1;
    QLineEdit* lePassword;
    QWidget* tab2;
    QLineEdit* leUserName2;
    QLineEdit* leCode;
    QPushButton* btnGetCode;
    ClickableLabel* lbToRegister;
    ClickableLabel* lbToForgetPwd;
    QPushButton* btnLogin1;
    QCheckBox* cbAgreed;
    QLabel* lbAgreement;
    QFrame* lineFrame;
    QFrame* thirdPartyWidget;

    void setupUi(QDialog* dialog)
    {
        dialog->resize(441, 492);
        dialog->setModal(true);
        dialog->setWindowTitle(QStringLiteral("  "));
        verticalLayout = new QVBoxLayout(dialog);

        tabWidget = new QTabWidget(dialog);
        tabWidget->setObjectName(QStringLiteral("tabWidget"));
        tabWidget->setFixedHeight(150);
        tabWidget->setAutoFillBackground(true);
        tabWidget->setStyleSheet(QStringLiteral("QTabBar::tab{width: 120px;}"));
        tab1 = new QWidget;
        tab1->setObjectName(QStringLiteral("tab1"));
        auto* tab1Layout = new QVBoxLayout(tab1);
        leUserName1 = field(tab1, "leUserName1", LoginDialog::tr("请输入手机号或者邮箱"), QLineEdit::Normal);
        lePassword = field(tab1, "lePassword", LoginDialog::tr("请输入密码"), QLineEdit::Password);
        tab1Layout->addWidget(leUserName1);
        tab1Layout->addWidget(lePassword);
        tabWidget->addTab(tab1, LoginDialog::tr("密码登录"));
        tab2 = new QWidget;
        tab2->setObjectName(QStringLiteral("tab2"));
        auto* tab2Layout = new QVBoxLayout(tab2);
        leUserName2 = field(tab2, "leUserName2", LoginDialog::tr("请输入手机号或者邮箱"), QLineEdit::Normal);
        tab2Layout->addWidget(leUserName2);
        auto* codeRow = new QHBoxLayout;
        // This echo mode shows the characters while they are typed and masks them once the field
        // is left.
        leCode = field(tab2, "leCode", LoginDialog::tr("请输入验证码"), QLineEdit::PasswordEchoOnEdit);
        btnGetCode = new QPushButton(LoginDialog::tr("获取验证码"), tab2);
        btnGetCode->setObjectName(QStringLiteral("btnGetCode"));
        codeRow->addWidget(leCode);
        codeRow->addWidget(btnGetCode);
        tab2Layout->addLayout(codeRow);
        tabWidget->addTab(tab2, LoginDialog::tr("验证码登录"));
        // The order of the tabs matters: on_btnLogin1_clicked takes index 0 as the password login
        // and anything else as the code login.
        tabWidget->setCurrentIndex(0);
        verticalLayout->addWidget(tabWidget);

        auto* linkRow = new QHBoxLayout;
        lbToRegister = linkLabel(dialog, "lbToRegister", LoginDialog::tr("注册"));
        lbToForgetPwd = linkLabel(dialog, "lbToForgetPwd", LoginDialog::tr("忘记密码?"));
        linkRow->addWidget(lbToRegister);
        linkRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        linkRow->addWidget(lbToForgetPwd);
        verticalLayout->addLayout(linkRow);

        btnLogin1 = new QPushButton(LoginDialog::tr("登录"), dialog);
        btnLogin1->setObjectName(QStringLiteral("btnLogin1"));
        verticalLayout->addWidget(btnLogin1);

        auto* agreementRow = new QHBoxLayout;
        cbAgreed = new QCheckBox(dialog);
        cbAgreed->setObjectName(QStringLiteral("cbAgreed"));
        cbAgreed->setFixedSize(16, 16);
        // Ticked from the start, so the login is refused only after the user has cleared the box.
        cbAgreed->setChecked(true);
        lbAgreement = new QLabel(dialog);
        lbAgreement->setObjectName(QStringLiteral("lbAgreement"));
        agreementRow->addWidget(cbAgreed);
        agreementRow->addWidget(lbAgreement, 1);
        verticalLayout->addLayout(agreementRow);

        lineFrame = AccountForms::orLineFrame(dialog, LoginDialog::tr("或者"));
        thirdPartyWidget =
            AccountForms::thirdPartyFrame(dialog, LoginDialog::tr("微信"), LoginDialog::tr("抖音"));
        verticalLayout->addWidget(lineFrame);
        verticalLayout->addWidget(thirdPartyWidget);
        verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    }
};

// setupUi comes first because the later steps use its widgets: the slots are matched by name
// against existing children, and the countdown takes btnGetCode as its parent, which is why it is
// never deleted here.
LoginDialog::LoginDialog(QWidget* parent) : QDialog(parent), ui(new Form)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Drawer);
    // Comes after setWindowFlags, which sets the whole flag set anew and would undo it.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QMetaObject::connectSlotsByName(this);
    m_countdown = new AccountForms::CodeCountdown(ui->btnGetCode);
    // Both frames are built and laid out but stay hidden, so they take no room in the dialog.
    ui->lineFrame->hide();
    ui->thirdPartyWidget->hide();
    AccountForms::setAgreement(ui->lbAgreement);
    connect(ui->lbToRegister, &ClickableLabel::clicked, this, [this] { openRegister(false); });
    connect(ui->lbToForgetPwd, &ClickableLabel::clicked, this, [this] { openRegister(true); });
}

LoginDialog::~LoginDialog() = default;

QTabWidget* LoginDialog::tabWidget() const
{
    return ui->tabWidget;
}

void LoginDialog::on_btnLogin1_clicked(bool)
{
    if (!ui->cbAgreed->isChecked()) {
        AccountForms::toast(Toast::Warning, TNotify::tr("请同意用户协议和隐私协议!"));
        return;
    }
    // The visible tab decides which credential is sent, and the other stays an empty string. On
    // the code tab, a password typed earlier on the first tab is therefore not passed on.
    const bool byPassword = ui->tabWidget->currentIndex() == 0;
    const QString account = byPassword ? ui->leUserName1->text() : ui->leUserName2->text();
    const QString password = byPassword ? ui->lePassword->text() : QString();
    const QString code = byPassword ? QString() : ui->leCode->text();
    // The answer may arrive after the dialog has been deleted. The toasts do not depend on it, so
    // the result is still reported; only accept() goes through the guard.
    QPointer<LoginDialog> guard(this);
    LoginBL::instance()->login(account, password, code, [guard](const QString& message, int result) {
        if (result != 0) {
            AccountForms::toast(Toast::Error, message);
            return;
        }
        AccountForms::toast(Toast::Info, TNotify::tr("登录成功"));
        if (guard)
            guard->accept();
    });
}

void LoginDialog::on_btnGetCode_clicked(bool)
{
    // The button sits on the code tab, so the account comes from that tab's field. The false asks
    // for a login code, not one for registration.
    AccountForms::requestVerifyCode(LoginBL::instance(), false, ui->leUserName2->text(), m_countdown);
}

void LoginDialog::on_leUserName1_textChanged(QString text)
{
    // The comparison ends the mirroring. Typing "a" here sets the second field, whose own handler
    // then finds equal texts and stops. Without it, that handler would call setText on the field
    // being typed in and throw its cursor to the end.
    if (ui->leUserName2->text() != text)
        ui->leUserName2->setText(text);
}

void LoginDialog::on_leUserName2_textChanged(QString text)
{
    if (ui->leUserName1->text() != text)
        ui->leUserName1->setText(text);
}

void LoginDialog::openRegister(bool resetMode)
{
    // The new dialog gets this dialog's parent, not this dialog, so it does not depend on the
    // login dialog that closes below. Nobody keeps the pointer; WA_DeleteOnClose frees it.
    auto* dialog = new RegisterDialog(resetMode, parentWidget());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Only a password reset takes the account along. Reading the first field is enough, as it
    // mirrors the second.
    if (resetMode)
        dialog->setUserName(ui->leUserName1->text());
    dialog->show();
    close();
}
