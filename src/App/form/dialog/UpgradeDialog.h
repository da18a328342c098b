#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// The program-upgrade dialog: the offered version, its notes and the download
// progress. The buttons that start, hide, stop or ignore the download are
// still to come.
class UpgradeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit UpgradeDialog(QWidget* parent = nullptr);

    // A mandatory version makes the dialog application-modal.
    void setNewVersion(const QString& version, bool isMandatory, const QString& title,
                       const QString& content);
    void setDownloadProgress(int percent);

    bool isMandatory() const { return m_mandatory; }
    QString version() const { return m_version; }
    int progress() const;
    bool isProgressShown() const;

protected:
    QLabel* m_versionLabel = nullptr;
    QLabel* m_contentLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;

private:
    bool m_mandatory = false;
    QString m_version;
};

// The device-firmware dialog: as the program's, closing itself when the
// upgrade reaches 100 percent.
class FirmwareUpgradeDialog : public UpgradeDialog
{
    Q_OBJECT

public:
    explicit FirmwareUpgradeDialog(QWidget* parent = nullptr);

    // Accepts (closes) the dialog at exactly 100.
    void setUpgradeProgress(int percent);
    // Shown in red in place of the notes; red from then on.
    void setMessageTip(const QString& text);
    QString messageTip() const;
};
