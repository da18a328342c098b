#pragma once

#include <QDialog>

#include <memory>

class TypingMicDialog;

// The developer's print and test dialog: the diagnostic dumps, a test of the
// voice-tip window and the browser developer tools of the devices' key-action
// windows. Opened from the developer menu, modeless. Main thread only.
class TesterDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TesterDialog(QWidget* parent = nullptr);
    ~TesterDialog() override;

    // The voice tip the test made; null before the first test click.
    TypingMicDialog* voiceTip() const { return m_tip; }
    int clickCount() const { return m_clicks; }

public slots:
    void on_btnDumpLanguage_clicked();
    void on_btnDumpDevice_clicked();
    void on_btnDumpHid_clicked();
    void on_btnDumpBlueTooth_clicked();
    void on_btnOpenDumpFolder_clicked();
    // The voice-tip test: empties the tip and its counter.
    void on_btnUITest1_clicked();
    // The voice-tip test: one more copy of the test sentence.
    void on_btnClick_clicked();
    void on_btnOpenDevTool_clicked();

private:
    TypingMicDialog* ensureTip();
    // Tells where the dump went, or that it could not be written.
    static void reportDump(const QString& path);

    struct Form;
    std::unique_ptr<Form> ui;
    TypingMicDialog* m_tip = nullptr;
    int m_clicks = 0;
};
