#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

// The modal message and confirmation box: a frameless window with its own title
// bar (icon, title, countdown, close button), a message icon, the text and OK /
// Cancel. OK ends it with 16384 (QMessageBox::Yes), Cancel and the close button
// with 65536 (QMessageBox::No); a countdown, or any other close, keeps the
// current result (0 unless something set it). Callers compare exec() with 16384.
// The skins' style sheets address the parts by their object names.
class QUIMessageBox : public QDialog
{
    Q_OBJECT

public:
    enum MessageType { Message = 0, Confirm = 1, Error = 2 };
    enum Result { Yes = 16384, No = 65536 };

    explicit QUIMessageBox(QWidget* parent = nullptr);

public slots:
    // Kept for the skins' callers; the icon comes from the message type.
    void setIconMain(QChar str, uint size = 9);
    // closeSec > 0 closes the box after that many seconds, counting down in the
    // title bar; 0 means no countdown. A type other than 0, 1 and 2 changes
    // only the text.
    void setMessage(const QString& msg, int type, int closeSec = 0);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Drags the frameless box.
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void initControl();
    void initForm();
    void checkSec();
    void on_btnOk_clicked();
    void on_btnMenu_Close_clicked();

private:
    void showRemaining();

    int m_closeSec = 0;
    int m_currentSec = 0;
    QTimer* m_timer = nullptr;

    QLabel* labIco = nullptr;
    QLabel* labTitle = nullptr;
    QLabel* labTime = nullptr;
    QPushButton* btnMenu_Close = nullptr;
    QLabel* labIcoMain = nullptr;
    QLabel* labInfo = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};
