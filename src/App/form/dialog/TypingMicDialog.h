#pragma once

#include <QDialog>
#include <QTimer>

#include <memory>

class BarVolume;
class QLabel;

// The voice tip: the function's icon and title, a level meter and the text
// recognised so far, next to the text caret of the foreground application
// while it is shown. Never takes the focus from that application. Each voice
// handler owns one; main thread only (other threads call updateText queued).
class TypingMicDialog : public QDialog
{
    Q_OBJECT

public:
    TypingMicDialog(int functionType, bool followCaret, QWidget* parent = nullptr);
    ~TypingMicDialog() override;

    // Icon and title of voice typing (7), translation typing (8) or voice
    // search (16); any other type only resets the icon.
    void setFunctionType(int type);
    void setTitle(const QString& text);
    // 0 to 20 bars; more is ignored by the meter.
    void setVolume(int bars);
    void showTip();
    void hideTip();

    bool followsCaret() const { return m_followCaret; }
    const QTimer& followTimer() const { return m_timer; }
    QLabel* titleLabel() const;
    QLabel* textLabel() const;
    QLabel* micLabel() const;
    BarVolume* volumeMeter() const;

public slots:
    // The running text; "" hides it.
    void updateText(QString newText);
    // Moves the tip beside the caret, (5, 20) from its bottom-right corner;
    // without a caret, or with the caret on no screen, it stays.
    void timer_updatePostion();

private:
    struct Form;
    std::unique_ptr<Form> ui;
    QTimer m_timer;
    bool m_followCaret;
    QLabel* m_text = nullptr;
};
