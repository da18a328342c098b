#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class ILoginBL;
class QFrame;
class QLabel;
class QPushButton;
class QWidget;

// What the login and register dialogs share: the agreement line, the two
// frames both keep hidden, and the verification-code countdown.
namespace AccountForms {

// "https://<policy host><path>", the host being /Setting/PolicyHost.
QString policyUrl(const QString& path);
// The agreement line with its links to the user agreement and the privacy
// policy (texts in context TUI).
QString agreementHtml();
// Shows the agreement in the label; a link opens in the system browser.
void setAgreement(QLabel* label);

// "lineFrame": line1, the translated "或者", line2.
QFrame* orLineFrame(QWidget* parent, const QString& orText);
// "thirdPartyWidget" with the buttons "btnLoginWeixin" and "btnLoginDouyin",
// which do nothing; the buttons' translated texts.
QFrame* thirdPartyFrame(QWidget* parent, const QString& weixinText, const QString& douyinText);

// The get-code button after a code was sent: disabled, counting down the
// seconds left of the minute ("60s" at the first tick, 500 ms after the
// request) and enabled with its first text again when the minute is over.
class CodeCountdown : public QObject
{
    Q_OBJECT

public:
    static constexpr int BudgetSeconds = 60;
    static constexpr int TickMs = 500;

    explicit CodeCountdown(QPushButton* button);

    // A code was sent now.
    void start();
    // One tick: the remaining whole seconds, or the end.
    void step();
    const QTimer& timer() const { return m_timer; }

    // Where "now" comes from; tests put their own clock in place, null
    // restores the system's.
    using Clock = std::function<QDateTime()>;
    static void setClock(Clock clock);

private:
    QPushButton* m_button;
    QTimer m_timer;
    QDateTime m_requestTime;
};

// Asks the login logic to send a code to the account. Sent: an information
// toast with the answer and the countdown starts; refused: a warning toast
// with the answer.
void requestVerifyCode(ILoginBL* login, bool forRegistration, const QString& account,
                       CodeCountdown* countdown);

// A toast of the account dialogs (types as Toast::show).
void toast(int type, const QString& text, int ms = 2000);

} // namespace AccountForms
