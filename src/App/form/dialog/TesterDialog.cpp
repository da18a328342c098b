/*
 * Offers a tester buttons that write diagnostic dumps, open the dump folder, try out the voice
 * typing tip and open the developer tools of the devices' web windows. Form builds the widgets,
 * and the click slots are then connected to them by object name. The language, device and USB
 * dumps end in reportDump(), which tells the user how they went, while the Bluetooth dump is
 * merely started. The two UI test buttons share one tip window and the click counter.
 */
#include "form/dialog/TesterDialog.h"

#include "device/DeviceContext.h"
#include "device/DeviceRegistry.h"
#include "form/dialog/TypingMicDialog.h"
#include "form/webview/WebWindow.h"
#include "form/webview/WebviewWidget.h"
#include "qui/control/Toast.h"
#include "util/AppHelper.h"
#include "util/DiagnosticDumps.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Creates a button and appends it to the layout, so the order of calls is the order on screen. The
// name must match an on_<name>_clicked slot, or the button does nothing.
QPushButton* button(QWidget* parent, QLayout* layout, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    layout->addWidget(b);
    return b;
}

// A minimum height of 0, as for the Bluetooth group, sets no lower limit and leaves the size to
// the content.
QGroupBox* group(QWidget* parent, const char* name, const QString& title, int minimumHeight)
{
    auto* g = new QGroupBox(title, parent);
    g->setObjectName(QLatin1String(name));
    g->setMinimumHeight(minimumHeight);
    return g;
}

} // namespace

// Keeps only the text browser and the button box. The buttons need no pointer here because their
// slots find them by name, and all widgets are owned by their Qt parents.
struct TesterDialog::Form
{
    QTextBrowser* textBrowser;
    QDialogButtonBox* buttonBox;

    // Groups are nested by giving the inner one the outer one as parent and adding it to the outer
    // layout; the Bluetooth group sits that way between the USB and folder buttons.
    void setupUi(QDialog* dialog)
    {
        dialog->resize(426, 599);
        dialog->setWindowTitle(TesterDialog::tr("打印调试"));
        auto* verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(10);

        QGroupBox* groupBox = group(dialog, "groupBox", TesterDialog::tr("信息输出"), 300);
        auto* verticalLayout_2 = new QVBoxLayout(groupBox);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        button(groupBox, verticalLayout_2, "btnDumpLanguage", TesterDialog::tr("Dump语言配置"));
        button(groupBox, verticalLayout_2, "btnDumpDevice", TesterDialog::tr("Dump设备配置"));
        button(groupBox, verticalLayout_2, "btnDumpHid", TesterDialog::tr("Dump 当前USB设备"));
        QGroupBox* groupBox_3 = group(groupBox, "groupBox_3", TesterDialog::tr("Dump 蓝牙"), 0);
        auto* bleLayout = new QVBoxLayout(groupBox_3);
        textBrowser = new QTextBrowser(groupBox_3);
        textBrowser->setObjectName(QStringLiteral("textBrowser"));
        textBrowser->setMinimumHeight(50);
        textBrowser->setMaximumHeight(80);
        textBrowser->setHtml(
            TesterDialog::tr("<p style=\"font-family:'Microsoft YaHei UI'; font-size:9pt; color:#484848;\">"
                             "注意：蓝牙设备的打印复用的是实际的逻辑，可能和实际逻辑冲突。</p>"
                             "<p style=\"font-family:'Microsoft YaHei UI'; font-size:9pt; font-weight:600; "
                             "color:#ff0000;\">!! 打印完蓝牙设备，如果需要实际使用功能，请重启程序。</p>"));
        bleLayout->addWidget(textBrowser);
        button(groupBox_3, bleLayout, "btnDumpBlueTooth", TesterDialog::tr("Dump 当前蓝牙设备(低功耗)"));
        verticalLayout_2->addWidget(groupBox_3);
        button(groupBox, verticalLayout_2, "btnOpenDumpFolder", TesterDialog::tr("打开Dump目录"));
        verticalLayout->addWidget(groupBox);

        QGroupBox* groupBox_2 = group(dialog, "groupBox_2", TesterDialog::tr("UI测试"), 80);
        auto* uiLayout = new QVBoxLayout(groupBox_2);
        button(groupBox_2, uiLayout, "btnUITest1", TesterDialog::tr("UI测试 - Mic对话框"));
        button(groupBox_2, uiLayout, "btnClick", TesterDialog::tr("点击"));
        verticalLayout->addWidget(groupBox_2);

        button(dialog, verticalLayout, "btnOpenDevTool", TesterDialog::tr("打开内置浏览器开发工具"));
        verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        verticalLayout->addWidget(buttonBox);
        // The button box only emits signals and does not close the dialog itself, so both are
        // connected by hand.
        QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    }
};

TesterDialog::TesterDialog(QWidget* parent) : QDialog(parent), ui(new Form)
{
    ui->setupUi(this);
    // Must follow setupUi(), as it connects only children that exist and are named by then. It
    // searches the whole tree, so buttons inside the nested groups are found too.
    QMetaObject::connectSlotsByName(this);
}

// The voice tip outlives the dialog, as the test means it to.
TesterDialog::~TesterDialog() = default;

// Takes the path of the written dump, where an empty path means that the dump failed. Either way
// the toast is given 2000 ms, and on success it names the path so that the tester can find the
// file.
void TesterDialog::reportDump(const QString& path)
{
    if (path.isEmpty())
        Toast::instance()->show(Toast::Error, tr("Dump 失败, 见日志"), 2000);
    else
        Toast::instance()->show(Toast::Info, QStringLiteral("Dump: ") + path, 2000);
}

void TesterDialog::on_btnDumpLanguage_clicked()
{
    reportDump(DiagnosticDumps::dumpLanguageConfig());
}

void TesterDialog::on_btnDumpDevice_clicked()
{
    reportDump(DiagnosticDumps::dumpDeviceConfig());
}

void TesterDialog::on_btnDumpHid_clicked()
{
    reportDump(DiagnosticDumps::dumpUsbDevices());
}

void TesterDialog::on_btnDumpBlueTooth_clicked()
{
    // No path comes back to report here, so unlike the other dumps this one shows no toast from
    // the dialog.
    DiagnosticDumps::startBleDump();
}

void TesterDialog::on_btnOpenDumpFolder_clicked()
{
    AppHelper::openLocalFile(DiagnosticDumps::folder() + QLatin1Char('/'));
}

// Creates and shows the tip on first use and returns the same one while m_tip is set, so either
// test button may be clicked first. An existing tip is returned as it is, without another show().
TypingMicDialog* TesterDialog::ensureTip()
{
    if (!m_tip) {
        m_tip = new TypingMicDialog(7, true, nullptr);
        m_tip->setTitle(QStringLiteral("语音打字"));
        m_tip->show();
    }
    return m_tip;
}

void TesterDialog::on_btnUITest1_clicked()
{
    // Clears the text and the counter together, so the next click on the other test button starts
    // again from a single copy.
    ensureTip()->updateText(QString());
    m_clicks = 0;
}

void TesterDialog::on_btnClick_clicked()
{
    TypingMicDialog* tip = ensureTip();
    // Counted before the text is built, so the first click shows the phrase once and the third
    // shows it three times in a row. The growing text lets the tester watch how the tip copes with
    // longer input.
    ++m_clicks;
    tip->updateText(QStringLiteral("测试一下， 测试").repeated(m_clicks));
}

void TesterDialog::on_btnOpenDevTool_clicked()
{
    // Goes through the windows of every listed device, not just the current one. Empty entries and
    // windows without a web view are skipped, so with no window open the button has no effect.
    for (DeviceContext* context : deviceContexts.copy()) {
        if (!context)
            continue;
        for (WebWindow* window : context->actionWindows()) {
            if (window && window->webView())
                window->webView()->showDevTools();
        }
    }
}
