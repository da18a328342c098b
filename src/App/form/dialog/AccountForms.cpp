/*
 * Builds the widgets and runs the code request that the account dialogs have in common. A request
 * goes to the login logic with a callback; a zero answer starts the countdown on the button, whose
 * timer then drives the label until the minute is over. The countdowns share one replaceable
 * clock, and the agreement links get their host from the settings.
 */
#include "form/dialog/AccountForms.h"

#include "config/Configurations.h"
#include "logic/businessLogic/login/ILoginBL.h"
#include "qui/control/Toast.h"
#include "util/SystemBrowser.h"
#include "util/TrContexts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace AccountForms {

namespace {

const char kLinkStyle[] = "color: #6092FF; text-decoration: none";

// Handing out a reference to the local static lets setClock replace the function that now() calls,
// for all countdowns at once.
CodeCountdown::Clock& clock()
{
    static CodeCountdown::Clock c;
    return c;
}

QDateTime now()
{
    return clock() ? clock()() : QDateTime::currentDateTime();
}

QFrame* line(QWidget* parent, const char* name)
{
    auto* l = new QFrame(parent);
    l->setObjectName(QLatin1String(name));
    l->setFrameShape(QFrame::HLine);
    l->setFrameShadow(QFrame::Sunken);
    return l;
}

} // namespace

// The path must bring its own leading slash, as nothing is put between host and path.
QString policyUrl(const QString& path)
{
    return QStringLiteral("https://") + Configurations::instance().policyHost + path;
}

QString agreementHtml()
{
    const QString link = QStringLiteral("<a href='%1' style='%2'>%3</a>");
    // The three-argument arg() fills the places in one pass, so a "%1" inside an address or text
    // would not be replaced again.
    return TUI::tr("登录后代表您已同意") +
           link.arg(policyUrl(QStringLiteral("/user-policy.html")), QLatin1String(kLinkStyle),
                    TUI::tr("《用户协议》")) +
           TUI::tr("和") +
           link.arg(policyUrl(QStringLiteral("/privacy-agreement.html")), QLatin1String(kLinkStyle),
                    TUI::tr("《隐私政策》"));
}

void setAgreement(QLabel* label)
{
    label->setTextFormat(Qt::RichText);
    label->setText(agreementHtml());
    // QLabel emits linkActivated only while it does not open links itself, so the connection below
    // depends on this setting.
    label->setOpenExternalLinks(false);
    QObject::connect(label, &QLabel::linkActivated, label,
                     [](const QString& link) { SystemBrowser::openWebAddress(link); });
}

QFrame* orLineFrame(QWidget* parent, const QString& orText)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("lineFrame"));
    auto* row = new QHBoxLayout(frame);
    row->addWidget(line(frame, "line1"));
    auto* orLabel = new QLabel(orText, frame);
    orLabel->setObjectName(QStringLiteral("lbOr"));
    row->addWidget(orLabel);
    row->addWidget(line(frame, "line2"));
    return frame;
}

QFrame* thirdPartyFrame(QWidget* parent, const QString& weixinText, const QString& douyinText)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("thirdPartyWidget"));
    auto* row = new QHBoxLayout(frame);
    auto* weixin = new QPushButton(weixinText, frame);
    weixin->setObjectName(QStringLiteral("btnLoginWeixin"));
    auto* douyin = new QPushButton(douyinText, frame);
    douyin->setObjectName(QStringLiteral("btnLoginDouyin"));
    row->addWidget(weixin);
    row->addWidget(douyin);
    return frame;
}

// The button is the parent and deletes the countdown with itself, so m_button stays valid for the
// countdown's whole life.
CodeCountdown::CodeCountdown(QPushButton* button) : QObject(button), m_button(button)
{
    m_timer.setInterval(TickMs);
    connect(&m_timer, &QTimer::timeout, this, &CodeCountdown::step);
}

void CodeCountdown::start()
{
    m_button->setEnabled(false);
    m_requestTime = now();
    m_timer.start();
}

void CodeCountdown::step()
{
    // The time left comes from the clock, not from counting ticks, so late ticks do not stretch
    // the minute. secsTo drops fractions: 59.5 s after the request it gives 59 and the button
    // shows "1s"; at 60 s nothing remains and the button is released.
    const qint64 remaining = BudgetSeconds - m_requestTime.secsTo(now());
    if (remaining > 0) {
        m_button->setText(QStringLiteral("%1s").arg(remaining));
        return;
    }
    m_button->setText(TNotify::tr("获取验证码"));
    m_button->setEnabled(true);
    m_timer.stop();
}

void CodeCountdown::setClock(Clock c)
{
    clock() = std::move(c);
}

void requestVerifyCode(ILoginBL* login, bool forRegistration, const QString& account,
                       CodeCountdown* countdown)
{
    // The answer may come after the dialog is gone.
    QPointer<CodeCountdown> guard(countdown);
    login->getVerifyCode(forRegistration, account, [guard](const QString& message, int code) {
        if (code != 0) {
            toast(Toast::Warning, message);
            return;
        }
        toast(Toast::Info, message);
        // The toasts appear even if the dialog has closed meanwhile; only the countdown needs the
        // guard.
        if (guard)
            guard->start();
    });
}

void toast(int type, const QString& text, int ms)
{
    Toast::instance()->show(type, text, ms);
}

} // namespace AccountForms
