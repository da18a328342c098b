/*
 * Builds a logo with a title, replaces both with a device's brand, and counts logo clicks to bring
 * up a diagnostic text. A click runs from the logo's signal to showRunInfo, which looks up the
 * device and its speech language, asks the installed probe about the engine and hands the results
 * to runInfoText. The click counter and the probe belong to the process, not to a panel, so they
 * outlive any single panel.
 */
#include "form/panel/WebWinTopLeftPanel.h"

#include "config/Engines.h"
#include "config/RunEnv.h"
#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/DeviceRegistry.h"
#include "device/Product.h"
#include "form/panel/PanelResources.h"
#include "qui/control/ClickableLabel.h"
#include "qui/control/Toast.h"
#include "util/AppHelper.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

int g_clicks = 0;

WebWinTopLeftPanel::EngineProbe& engineProbe()
{
    // Built on first use, so a probe can be installed even while other globals are still being
    // constructed.
    static WebWinTopLeftPanel::EngineProbe probe;
    return probe;
}

} // namespace

void WebWinTopLeftPanel::setEngineProbe(EngineProbe probe)
{
    // Replaces an earlier probe; an empty one takes the engine details out of the summary again.
    engineProbe() = std::move(probe);
}

WebWinTopLeftPanel::WebWinTopLeftPanel(QWidget* parent) : QWidget(parent), ui(new Form)
{
    // The logo pixmaps below come from these resources, so they have to be registered first.
    PanelResources::init();
    setObjectName(QStringLiteral("WebWinTopLeftPanel"));
    setEnabled(true);
    resize(132, 44);
    ui->verticalLayout = new QVBoxLayout(this);
    ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui->verticalLayout->setSpacing(0);
    ui->verticalLayout->setContentsMargins(20, 0, 20, 0);
    ui->topSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    ui->verticalLayout->addItem(ui->topSpacer);
    ui->horizontalLayout = new QHBoxLayout;
    ui->horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ui->lbLogo = new ClickableLabel(this);
    ui->lbLogo->setObjectName(QStringLiteral("lbLogo"));
    ui->lbLogo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui->lbLogo->setMinimumSize(42, 42);
    ui->lbLogo->setMaximumSize(42, 42);
    ui->lbLogo->setPixmap(QPixmap(QStringLiteral(":/logo/logo.svg")));
    ui->lbLogo->setScaledContents(true);
    ui->horizontalLayout->addWidget(ui->lbLogo);
    ui->label = new QLabel(tr("Velto"), this);
    ui->label->setObjectName(QStringLiteral("label"));
    ui->horizontalLayout->addWidget(ui->label);
    ui->verticalLayout->addLayout(ui->horizontalLayout);
    ui->bottomSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    ui->verticalLayout->addItem(ui->bottomSpacer);
    setWindowTitle(tr("Form"));

    // Without tracking, mouseMoveEvent would come only while a button is held, and the cursor
    // shape would not be reset on hover.
    setMouseTracking(true);
    // Replaces the SVG set above; this picture stays until setBrand supplies another.
    ui->lbLogo->setPixmap(QPixmap(QStringLiteral(":/logo/logo.png")));
    ui->label->setText(QString());
    // The title stays hidden until setBrand gets a non-empty one.
    ui->label->hide();
    connect(ui->lbLogo, &ClickableLabel::clicked, this, &WebWinTopLeftPanel::showRunInfo,
            Qt::DirectConnection);
}

WebWinTopLeftPanel::~WebWinTopLeftPanel() = default;

ClickableLabel* WebWinTopLeftPanel::logo() const
{
    return ui->lbLogo;
}

QLabel* WebWinTopLeftPanel::titleLabel() const
{
    return ui->label;
}

int WebWinTopLeftPanel::clickCount()
{
    return g_clicks;
}

void WebWinTopLeftPanel::resetClickCount()
{
    g_clicks = 0;
}

void WebWinTopLeftPanel::setBrand(const QString& image, const QString& title, const QString& tabColor,
                                  const QString& titleColor)
{
    const DeviceContext* device = findDeviceContext(QString());
    if (device && device->device && device->device->model() == 64) {
        // This product's logo carries its name: it takes the title's room.
        const QSize size(ui->lbLogo->width() + ui->label->width() - 30, ui->lbLogo->height());
        const QPixmap pixmap(image);
        // A picture that cannot be loaded ends the call here, so the old logo, title and tab
        // colour all stay.
        if (pixmap.isNull())
            return;
        ui->label->hide();
        const QPixmap scaled = pixmap.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        ui->lbLogo->setFixedSize(scaled.size());
        ui->lbLogo->setPixmap(scaled);
    } else {
        ui->lbLogo->setPixmap(QPixmap(image));
    }
    ui->label->setText(title);
    // An empty title leaves the label's visibility as it was.
    if (!title.isEmpty())
        ui->label->show();
    ui->label->setStyleSheet(QStringLiteral("color:%1").arg(titleColor));

    if (QWidget* main = AppHelper::instance()->mainWidget()) {
        // The tab widget is found by its object name; if that name changes, the tabs silently lose
        // the brand colour.
        if (auto* tabs = main->findChild<QTabWidget*>(QStringLiteral("webTabWidget"))) {
            const QString style = QStringLiteral("QTabBar::tab:selected{background:%1}").arg(tabColor);
            tabs->setStyleSheet(style);
            tabs->tabBar()->setStyleSheet(style);
        }
    }
}

void WebWinTopLeftPanel::showRunInfo()
{
    ++g_clicks;
    // Clicks one to ten end here. The counter goes back to zero only when a summary is shown, so
    // if a lookup below fails, the next click tries again at once.
    if (g_clicks <= 10)
        return;
    const DeviceContext* device = findDeviceContext(QString());
    if (!device)
        return;
    // A device without settings is looked up with an empty language.
    const QString language = device->settings ? device->settings->asr_languageAndAccent : QString();
    const Languages::LanguageSetting* setting = Languages::instance()->settingByParam(Engines::ASR, language);
    if (!setting || !setting->param) {
        Toast::instance()->show(0, tr("没有找到language设置"), 40000);
        return;
    }
    // Without a probe the engine stays empty, and runInfoText leaves out its name and proxy.
    const std::optional<EngineInfo> engine =
        engineProbe() ? engineProbe()(*setting) : std::optional<EngineInfo>();
    const QString text = runInfoText(*device, *setting, engine);
    g_clicks = 0;
    Toast::instance()->show(0, text, 10000);
}

QString WebWinTopLeftPanel::runInfoText(const DeviceContext& device,
                                        const Languages::LanguageSetting& setting,
                                        const std::optional<EngineInfo>& engine)
{
    // The text is put together in a fixed order, and a piece whose source is missing is left out.
    // Area 1 reads as domestic, any other value as abroad.
    QString text = QStringLiteral("版本: ") + RunEnv::edition + QStringLiteral(", 区域: ") +
                   (RunEnv::area == 1 ? QStringLiteral("国内") : QStringLiteral("国外"));
    // showRunInfo has already checked param, but this function is public and also accepts a
    // setting without one.
    text += QStringLiteral("\n \n当前识别语言: ") + (setting.param ? setting.param->toString() : QString());
    if (engine)
        text += QStringLiteral(", 识别引擎信息: ") + engine->name;
    // The address comes from the setting's own engine, not from the probe's answer, and param
    // picks which of its addresses to use; both are needed.
    if (setting.engine && setting.param)
        text += QStringLiteral(", URL: ") + setting.engine->getUrl(setting.param->urlIndex);
    text += QStringLiteral("\n \n操作系统: ") +
            (AppHelper::isWindows11() ? QStringLiteral(" Win11") : QStringLiteral("非Win11"));
    text += QStringLiteral("\n \n设备: ");
    if (device.device)
        text += QStringLiteral("\n 产品型号: ") + QString::number(device.device->model());
    if (device.identification)
        text += QStringLiteral("\n 识别信息: ") + device.identification->toString();
    // This heading is written even when no proxy line follows it.
    text += QStringLiteral("\n \n服务: ");
    if (engine && !engine->proxyHost.isEmpty())
        text += QStringLiteral("\n 中转服务器ip: ") + engine->proxyHost;
    return text;
}

void WebWinTopLeftPanel::mouseMoveEvent(QMouseEvent* event)
{
    // A widget without a cursor of its own reports its parent's, so this also ends a shape
    // inherited from the surrounding window. From then on the panel has its own arrow, and the
    // test skips needless calls.
    if (cursor().shape() != Qt::ArrowCursor)
        setCursor(Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}
