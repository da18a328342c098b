/*
 * Shows a short notice in one reused window and hides it by timer. Toast::show hands the text to
 * ToastDlg::showMessage and then restarts the single timer; timerEvent, or a click on the close
 * label, hides the window through accept. m_timerId is 0 while no timer runs, which show tests
 * before it kills one.
 */
#include "qui/control/Toast.h"

#include "QsLog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimerEvent>

ToastDlg::ToastDlg(QWidget* parent) : QDialog(parent)
{
    m_label = new QLabel(this);
    m_label->setStyleSheet(QStringLiteral("color: white; background:transparent"));
    m_closeLabel = new QLabel(this);
    m_closeLabel->setStyleSheet(QStringLiteral("background:transparent"));
    // A QLabel has no click signal, so eventFilter watches for its mouse release.
    m_closeLabel->installEventFilter(this);

    auto* layout = new QHBoxLayout;
    layout->addWidget(m_label, 1);
    layout->addWidget(m_closeLabel, 0);
    setLayout(layout);

    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The user may be typing into another application.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(tr("提示!"));
}

void ToastDlg::showMessage(int type, const QString& text)
{
    QColor colour;
    switch (type) {
    case 0:
        colour = QColor(153, 153, 153, 200);
        break;
    case 1:
        colour = QColor(254, 170, 51, 200);
        break;
    default:
        colour = QColor(255, 81, 81, 200);
        break;
    }
    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Window, colour);
    setPalette(pal);
    setAutoFillBackground(true);
    m_label->setText(text);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
}

QString ToastDlg::text() const
{
    return m_label->text();
}

bool ToastDlg::eventFilter(QObject* obj, QEvent* event)
{
    if (obj == m_closeLabel && event->type() == QEvent::MouseButtonRelease)
        accept();
    return QDialog::eventFilter(obj, event);
}

Toast* Toast::instance()
{
    // Never destroyed: its window must not outlive the application object's
    // destruction at exit.
    static Toast* const toast = new Toast;
    return toast;
}

Toast::Toast() : m_dlg(new ToastDlg) {}

int Toast::show(int type, const QString& text, int ms)
{
    if (m_suppressed)
        return 0;
    QLOG_DEBUG() << "call mDlg";
    m_dlg->showMessage(type, text);
    // The old timer would cut the new notice short: started for 2000 ms and replaced after 1500,
    // it would close the new one 500 ms later.
    if (m_timerId != 0)
        killTimer(m_timerId);
    QLOG_DEBUG() << "start timer:" << ms;
    m_timerId = startTimer(ms, Qt::CoarseTimer);
    return m_timerId;
}

void Toast::setSuppressed(bool on)
{
    // Affects new notices only; one already on screen stays until its timer or a click closes it.
    m_suppressed = on;
}

void Toast::timerEvent(QTimerEvent* event)
{
    QLOG_DEBUG() << "Toast::timerEvent. to close toast dialog";
    // QObject timers repeat until killed, and a notice needs just one timeout.
    killTimer(event->timerId());
    if (event->timerId() == m_timerId)
        m_timerId = 0;
    m_dlg->accept();
}
