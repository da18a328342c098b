#pragma once

#include <QDialog>
#include <QObject>

class QLabel;

// The toast window: one line of white text on a coloured background; never
// takes the keyboard focus.
class ToastDlg : public QDialog
{
    Q_OBJECT

public:
    explicit ToastDlg(QWidget* parent = nullptr);

    // 0 information (grey), 1 warning (orange), anything else error (red).
    void showMessage(int type, const QString& text);

    QString text() const;
    QLabel* closeLabel() const { return m_closeLabel; }

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;

private:
    QLabel* m_label = nullptr;
    QLabel* m_closeLabel = nullptr;
};

// The process-wide transient notice. Main thread only; another thread hands
// its call over with a queued invocation.
class Toast : public QObject
{
    Q_OBJECT

public:
    enum ToastType { Info = 0, Warning = 1, Error = 2 };

    static Toast* instance();

    // Shows the text for ms milliseconds, replacing what is on screen, and
    // returns the hide timer's id; 0 (and nothing shown) while suppressed.
    int show(int type, const QString& text, int ms);
    void setSuppressed(bool on);
    bool isSuppressed() const { return m_suppressed; }

    ToastDlg* dialog() const { return m_dlg; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    Toast();

    bool m_suppressed = false;
    ToastDlg* m_dlg = nullptr;
    int m_timerId = 0;
};
