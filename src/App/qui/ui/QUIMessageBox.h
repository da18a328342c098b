#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

// The modal message and confirmation box: title bar, icon, message, OK and
// Cancel. OK ends it with 16384 (QMessageBox::Yes), Cancel and close with
// 65536 (QMessageBox::No).
class QUIMessageBox : public QDialog
{
    Q_OBJECT

public:
    enum MessageType { Message = 0, Confirm = 1, Error = 2 };

    explicit QUIMessageBox(QWidget* parent = nullptr);

    // closeSec > 0 closes the box after that many seconds, counting down in
    // the title bar.
    void setMessage(const QString& msg, int type, int closeSec = 0);

    QString message() const;
    int messageType() const { return m_type; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void initControl();
    void initForm();
    void checkSec();
    void on_btnOk_clicked();
    void on_btnMenu_Close_clicked();

private:
    int m_closeSec = 0;
    int m_currentSec = 0;
    int m_type = -1;
    QTimer* m_timer = nullptr;

    QLabel* labIco = nullptr;
    QLabel* labTitle = nullptr;
    QLabel* labTime = nullptr;
    QPushButton* btnMenu_Close = nullptr;
    QLabel* labIcoMain = nullptr;
    QLabel* labInfo = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    bool m_dragging = false;
    QPoint m_dragOffset;
};
