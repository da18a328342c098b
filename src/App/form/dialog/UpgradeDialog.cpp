#include "form/dialog/UpgradeDialog.h"

#include "LangHelper.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

UpgradeDialog::UpgradeDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("软件更新"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(349, 290);
    auto* layout = new QVBoxLayout(this);
    m_versionLabel = new QLabel(tr("发现新版本"), this);
    m_versionLabel->setObjectName(QStringLiteral("lbNewVersion"));
    m_contentLabel = new QLabel(tr("内容"), this);
    m_contentLabel->setObjectName(QStringLiteral("lbUpgradeContent"));
    m_contentLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("pbDownload"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->hide();
    layout->addWidget(m_versionLabel);
    layout->addWidget(m_contentLabel, 5);
    layout->addWidget(m_progressBar);
}

void UpgradeDialog::setNewVersion(const QString& version, bool isMandatory, const QString& title,
                                  const QString& content)
{
    Q_UNUSED(title);
    m_mandatory = isMandatory;
    m_version = version;
    m_versionLabel->setText(LangHelper::getUIString("i18n_new_version_found", QStringLiteral("发现新版本")) +
                            version);
    m_contentLabel->setText(content);
    if (isMandatory)
        setWindowModality(Qt::ApplicationModal);
}

void UpgradeDialog::setDownloadProgress(int percent)
{
    m_progressBar->show();
    m_progressBar->setValue(percent);
}

int UpgradeDialog::progress() const
{
    return m_progressBar->value();
}

bool UpgradeDialog::isProgressShown() const
{
    return !m_progressBar->isHidden();
}

FirmwareUpgradeDialog::FirmwareUpgradeDialog(QWidget* parent) : UpgradeDialog(parent)
{
    setWindowTitle(tr("固件更新"));
}

void FirmwareUpgradeDialog::setUpgradeProgress(int percent)
{
    setDownloadProgress(percent);
    if (percent == 100)
        accept();
}

void FirmwareUpgradeDialog::setMessageTip(const QString& text)
{
    m_contentLabel->setStyleSheet(QStringLiteral("color:red"));
    m_contentLabel->setText(text);
}

QString FirmwareUpgradeDialog::messageTip() const
{
    return m_contentLabel->text();
}
