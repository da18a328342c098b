#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The form both upgrade dialogs share. The button slots are connected by
// object name.
struct UpgradeDialogForm
{
    QGridLayout* gridLayout;
    QFrame* narrowFrame;
    QVBoxLayout* verticalLayout;
    QLabel* lbNewVersion;
    QFrame* line;
    QLabel* lbUpgradeContent;
    QProgressBar* pbDownload;
    QHBoxLayout* horizontalLayout;
    QPushButton* btnUpgrade;
    QPushButton* btnIgnore;
    QPushButton* btnHide;
    QPushButton* btnStop;

    void setupUi(QDialog* dialog);
    // The form's seven texts (title, new version, content, upgrade, ignore,
    // hide, stop), translated in the dialog class's context.
    void retranslateUi(QDialog* dialog, const char* context, const char* const* texts);
};

// What the program and firmware upgrade dialogs share: the offer, the buttons
// that start, hide, stop or ignore its download, and the refusal to close a
// mandatory offer. The main window creates and feeds them (IMainWindow).
class BaseUpgradeDialog : public QDialog
{
    Q_OBJECT

public:
    // The download the buttons drive: the upgrade service's by default, a
    // recording one in tests.
    struct DownloadService
    {
        std::function<void()> download;
        std::function<void()> stop;
    };

    ~BaseUpgradeDialog() override;

    // The version line and the notes; a mandatory offer makes the dialog
    // application-modal. The title is not shown.
    void setNewVersion(const QString& version, bool isMandatory, const QString& title,
                       const QString& content);

    bool isMandatory() const { return m_mandatory; }
    QString version() const { return m_version; }
    int progress() const;
    bool isProgressShown() const;
    const UpgradeDialogForm& form() const { return *ui; }
    void setDownloadService(DownloadService service) { m_service = std::move(service); }

public slots:
    void on_btnUpgrade_clicked(bool checked);
    void on_btnHide_clicked(bool checked);
    // A mandatory offer asks first; Yes stops and quits the program 500 ms later.
    void on_btnStop_clicked(bool checked);
    void on_btnIgnore_clicked(bool checked);
    // Esc and the close button: a mandatory offer stays with a warning.
    void reject() override;

protected:
    BaseUpgradeDialog(const char* context, const char* const* texts, DownloadService service,
                      QWidget* parent);

    // After the upgrade button: the controls of a running download.
    virtual void showDownloadButtons() = 0;
    // The ignore button.
    virtual void ignoreOffer() = 0;
    void showProgress(int percent);
    // Closes as the base dialog does, past the mandatory check.
    void closeDialog();

    std::unique_ptr<UpgradeDialogForm> ui;

private:
    void confirmMandatoryStop();

    bool m_mandatory = false;
    QString m_version;
    DownloadService m_service;
};

// The new program version: the download shows its hide and stop buttons; an
// ignored version is not offered again.
class UpgradeDialog : public BaseUpgradeDialog
{
    Q_OBJECT

public:
    explicit UpgradeDialog(QWidget* parent = nullptr);

    void setDownloadProgress(int percent);

protected:
    void showDownloadButtons() override;
    // Mandatory: a warning, the dialog stays. Otherwise the version joins the
    // ignored ones and the dialog closes.
    void ignoreOffer() override;
};

// New firmware of a connected device: closes itself when the device reports
// 100 percent; ignoring switches firmware offers off.
class FirmwareUpgradeDialog : public BaseUpgradeDialog
{
    Q_OBJECT

public:
    explicit FirmwareUpgradeDialog(QWidget* parent = nullptr);

    // Accepts (closes) the dialog at exactly 100.
    void setUpgradeProgress(int percent);
    // Shown in red in place of the notes; red from then on.
    void setMessageTip(const QString& text);
    QString messageTip() const;

protected:
    // The hide and stop buttons stay hidden.
    void showDownloadButtons() override {}
    void ignoreOffer() override;
};
