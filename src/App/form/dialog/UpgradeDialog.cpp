/*
 * Shows an offered software or firmware version and drives its download. The base class builds one
 * form for both dialogs and answers its buttons; the subclasses supply the texts, a pair of
 * download and stop functions, and what ignoring means. Pressing upgrade hides the offer buttons
 * and starts the download, and the progress setters then move the bar. For an offer that
 * setNewVersion marks as mandatory, reject only warns, and stopping asks for confirmation and then
 * ends the application.
 */
#include "form/dialog/UpgradeDialog.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "qui/control/Toast.h"
#include "qui/ui/QUIHelper.h"
#include "util/AppHelper.h"
#include "util/FirmwareUpgradeHelper.h"
#include "util/UpgradeHelper.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kToastMs = 2000;
constexpr int kQuitDelayMs = 500;

// Each dialog's form texts, in its class's context (UpgradeDialogForm::retranslateUi).
const char* const kUpgradeDialogTexts[] = {
    QT_TRANSLATE_NOOP("UpgradeDialog", "软件更新"), QT_TRANSLATE_NOOP("UpgradeDialog", "发现新版本"),
    QT_TRANSLATE_NOOP("UpgradeDialog", "内容"),     QT_TRANSLATE_NOOP("UpgradeDialog", "立即升级"),
    QT_TRANSLATE_NOOP("UpgradeDialog", "忽略"),     QT_TRANSLATE_NOOP("UpgradeDialog", "隐藏下载页面"),
    QT_TRANSLATE_NOOP("UpgradeDialog", "停止更新"),
};
// Keeps the same order as the list above, because retranslateUi picks by index: 0 is the window
// title, 3 the upgrade button, 6 the stop button. The macro only marks the strings for extraction;
// they are translated when the form is filled.
const char* const kFirmwareDialogTexts[] = {
    QT_TRANSLATE_NOOP("FirmwareUpgradeDialog", "固件更新"),
    QT_TRANSLATE_NOOP("FirmwareUpgradeDialog", "发现新版本"),
    QT_TRANSLATE_NOOP("FirmwareUpgradeDialog", "内容"),
    QT_TRANSLATE_NOOP("FirmwareUpgradeDialog", "立即升级"),
    QT_TRANSLATE_NOOP("FirmwareUpgradeDialog", "忽略"),
    QT_TRANSLATE_NOOP("FirmwareUpgradeDialog", "隐藏下载页面"),
    QT_TRANSLATE_NOOP("FirmwareUpgradeDialog", "停止更新"),
};

// The object name matters beyond styling: connectSlotsByName pairs it with slots such as
// on_btnUpgrade_clicked, so renaming one side alone breaks the connection.
QPushButton* button(QWidget* parent, const char* name)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

void UpgradeDialogForm::setupUi(QDialog* dialog)
{
    dialog->resize(349, 290);
    gridLayout = new QGridLayout(dialog);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    narrowFrame = new QFrame(dialog);
    narrowFrame->setObjectName(QStringLiteral("narrowFrame"));
    verticalLayout = new QVBoxLayout(narrowFrame);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    lbNewVersion = new QLabel(narrowFrame);
    lbNewVersion->setObjectName(QStringLiteral("lbNewVersion"));
    verticalLayout->addWidget(lbNewVersion);
    line = new QFrame(narrowFrame);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    verticalLayout->addWidget(line);
    lbUpgradeContent = new QLabel(narrowFrame);
    lbUpgradeContent->setObjectName(QStringLiteral("lbUpgradeContent"));
    lbUpgradeContent->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The stretch of 5 gives spare height to the content text rather than to the bar or the
    // buttons.
    verticalLayout->addWidget(lbUpgradeContent, 5);
    pbDownload = new QProgressBar(narrowFrame);
    pbDownload->setObjectName(QStringLiteral("pbDownload"));
    // The bar works directly in percent; QProgressBar ignores a value outside its range, so 101
    // would leave it unchanged.
    pbDownload->setRange(0, 100);
    pbDownload->setValue(0);
    verticalLayout->addWidget(pbDownload);
    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // Pushes the buttons added after it to the right edge.
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnUpgrade = button(narrowFrame, "btnUpgrade");
    btnIgnore = button(narrowFrame, "btnIgnore");
    btnHide = button(narrowFrame, "btnHide");
    btnStop = button(narrowFrame, "btnStop");
    for (QPushButton* b : {btnUpgrade, btnIgnore, btnHide, btnStop})
        horizontalLayout->addWidget(b);
    verticalLayout->addLayout(horizontalLayout);
    gridLayout->addWidget(narrowFrame, 0, 0);
}

void UpgradeDialogForm::retranslateUi(QDialog* dialog, const char* context, const char* const* texts)
{
    // The context is part of the lookup, so the same source text can be translated differently in
    // the two dialogs.
    const auto text = [context, texts](int i) { return QCoreApplication::translate(context, texts[i]); };
    dialog->setWindowTitle(text(0));
    lbNewVersion->setText(text(1));
    lbUpgradeContent->setText(text(2));
    btnUpgrade->setText(text(3));
    btnIgnore->setText(text(4));
    btnHide->setText(text(5));
    btnStop->setText(text(6));
}

BaseUpgradeDialog::BaseUpgradeDialog(const char* context, const char* const* texts, DownloadService service,
                                     QWidget* parent)
    : QDialog(parent), ui(new UpgradeDialogForm), m_service(std::move(service))
{
    // The widgets must exist first: retranslateUi writes into them, and connectSlotsByName
    // searches for them by object name.
    ui->setupUi(this);
    ui->retranslateUi(this, context, texts);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QMetaObject::connectSlotsByName(this);
    // The dialog opens as a plain offer with upgrade and ignore; the bar appears with the first
    // call of showProgress.
    ui->pbDownload->hide();
    ui->btnHide->hide();
    ui->btnStop->hide();
}

BaseUpgradeDialog::~BaseUpgradeDialog() = default;

void BaseUpgradeDialog::setNewVersion(const QString& version, bool isMandatory, const QString& title,
                                      const QString& content)
{
    Q_UNUSED(title);
    m_mandatory = isMandatory;
    m_version = version;
    ui->lbNewVersion->setText(QStringLiteral("%1%2").arg(
        LangHelper::getUIString(QStringLiteral("i18n_new_version_found"), QStringLiteral("发现新版本")),
        version));
    ui->lbUpgradeContent->setText(content);
    // Application modality blocks the program's other windows while the offer is shown. Qt applies
    // a changed modality only when a window is next shown, so this has to be called before the
    // dialog is visible.
    if (isMandatory)
        setWindowModality(Qt::ApplicationModal);
}

int BaseUpgradeDialog::progress() const
{
    return ui->pbDownload->value();
}

bool BaseUpgradeDialog::isProgressShown() const
{
    // isHidden tells the bar's own state, so the answer holds even while the whole dialog is
    // hidden, when isVisible would be false.
    return !ui->pbDownload->isHidden();
}

void BaseUpgradeDialog::showProgress(int percent)
{
    ui->pbDownload->show();
    ui->pbDownload->setValue(percent);
}

void BaseUpgradeDialog::closeDialog()
{
    // Names the base version on purpose: the virtual reject would only show a warning for a
    // mandatory offer and leave the dialog open.
    QDialog::reject();
}

void BaseUpgradeDialog::on_btnUpgrade_clicked(bool)
{
    ui->btnUpgrade->hide();
    ui->btnIgnore->hide();
    showDownloadButtons();
    // Without a download function the press only changes which buttons are shown.
    if (m_service.download)
        m_service.download();
}

void BaseUpgradeDialog::on_btnHide_clicked(bool)
{
    // Only the window goes away; the stop function is not called. hide() does not pass through
    // reject, so this works for a mandatory offer as well.
    hide();
}

void BaseUpgradeDialog::on_btnStop_clicked(bool)
{
    if (m_mandatory) {
        confirmMandatoryStop();
        return;
    }
    if (m_service.stop)
        m_service.stop();
}

void BaseUpgradeDialog::confirmMandatoryStop()
{
    const QString text = QStringLiteral("<font color='red'>%1,<br> %2!</font>")
                             .arg(LangHelper::getUIString(QStringLiteral("i18n_important_version"),
                                                          QStringLiteral("版本有重大更新")),
                                  LangHelper::getUIString(QStringLiteral("i18n_use_after_upgrade"),
                                                          QStringLiteral("不更新的情况下无法使用")));
    // Any answer but Yes leaves the dialog and the download as they are.
    if (QUIHelper::showConfirmBox(text) != QMessageBox::Yes)
        return;
    // Taken now: stopping may delete this dialog, and the quit must still come.
    QPointer<QWidget> window = AppHelper::instance()->mainWidget();
    if (m_service.stop)
        m_service.stop();
    QLOG_INFO() << "强制升级被终止, 程序退出";
    // The timer's context is qApp and the lambda holds only window, so deleting this dialog does
    // not cancel the quit.
    QTimer::singleShot(kQuitDelayMs, qApp, [window] {
        // The window may be destroyed during the 500 ms; the guarded pointer is then null and the
        // application quits directly. Otherwise quitApplication is called by name, so it must stay
        // known to Qt's meta-object system under that name.
        if (window)
            QMetaObject::invokeMethod(window, "quitApplication");
        else
            QCoreApplication::quit();
    });
}

void BaseUpgradeDialog::on_btnIgnore_clicked(bool)
{
    ignoreOffer();
}

// QDialog comes here for Esc and for the window's close button, so one test covers both. When the
// dialog is still visible afterwards, QDialog ignores the close event and the window stays.
void BaseUpgradeDialog::reject()
{
    if (!m_mandatory) {
        QDialog::reject();
        return;
    }
    Toast::instance()->show(
        Toast::Warning,
        LangHelper::getUIString(QStringLiteral("i18n_major_upgrade"),
                                QStringLiteral("最新版本有重大升级, 更新之前无法使用, 请更新最新版本")),
        kToastMs);
}

// The helper is looked up inside the lambdas, when a button is pressed, and not while the dialog
// is built.
UpgradeDialog::UpgradeDialog(QWidget* parent)
    : BaseUpgradeDialog(
          "UpgradeDialog", kUpgradeDialogTexts,
          {[] { UpgradeHelper::instance()->download(); }, [] { UpgradeHelper::instance()->stopDownload(); }},
          parent)
{}

void UpgradeDialog::setDownloadProgress(int percent)
{
    showProgress(percent);
}

void UpgradeDialog::showDownloadButtons()
{
    ui->btnStop->show();
    ui->btnHide->show();
}

void UpgradeDialog::ignoreOffer()
{
    // Tested before anything is recorded, so a mandatory version is not added to the ignored ones
    // here.
    if (isMandatory()) {
        Toast::instance()->show(
            Toast::Warning,
            LangHelper::getUIString(QStringLiteral("i18n_cannot_ignore"),
                                    QStringLiteral("最新版本有重大升级, 无法忽略, 请更新最新版本")),
            kToastMs);
        return;
    }
    Configurations::instance().addIgnoreVersion(version());
    closeDialog();
}

FirmwareUpgradeDialog::FirmwareUpgradeDialog(QWidget* parent)
    : BaseUpgradeDialog("FirmwareUpgradeDialog", kFirmwareDialogTexts,
                        {[] { FirmwareUpgradeHelper::instance()->download(); },
                         [] { FirmwareUpgradeHelper::instance()->stopDownload(); }},
                        parent)
{}

void FirmwareUpgradeDialog::setUpgradeProgress(int percent)
{
    showProgress(percent);
    // 99 only moves the bar; 100 also closes the dialog with the accepted result. accept() does
    // not go through reject, so this works for a mandatory upgrade too.
    if (percent == 100)
        accept();
}

void FirmwareUpgradeDialog::setMessageTip(const QString& text)
{
    // The message replaces the version's description in the same label, so messageTip returns that
    // description as long as no tip has been set.
    ui->lbUpgradeContent->setStyleSheet(QStringLiteral("color:red"));
    ui->lbUpgradeContent->setText(text);
}

QString FirmwareUpgradeDialog::messageTip() const
{
    return ui->lbUpgradeContent->text();
}

void FirmwareUpgradeDialog::ignoreOffer()
{
    // One flag for firmware as a whole, unlike the software dialog, which records the version that
    // was ignored.
    Configurations::instance().setIgnoreFirmwareUpgrade(true);
    closeDialog();
}
