// The window title panels: button sizes for a screen, the brand of the current
// device, the diagnostic summary behind the logo, the web window's title bar.

#include "AppDirScope.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/RunEnv.h"
#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/DeviceRegistry.h"
#include "device/Product.h"
#include "form/panel/WebWinTopLeftPanel.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "form/panel/WindowTitlePanel.h"
#include "qui/control/AvatarWidget.h"
#include "qui/control/ClickableLabel.h"
#include "qui/control/ImageSwitch.h"
#include "qui/control/Toast.h"
#include "util/AppHelper.h"
#include "util/IconHelper.h"

#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace {

// A connected device whose speech language is known, registered as the
// first (current) device while the object lives.
struct Device
{
    // The context keeps plain pointers to the settings and identification members of this same
    // object, so a Device must stay where it was built and not be copied. The registry entry is
    // added last, when all fields are filled.
    explicit Device(int model = 12)
    {
        context.device = new DeviceHardwareInfo;
        context.device->setModel(model);
        settings.asr_languageAndAccent = "zh_cn,mandarin";
        context.settings = &settings;
        identification.name = "Voice Mouse";
        identification.vid = 0x1ea7;
        identification.pid = 0x66;
        context.identification = &identification;
        deviceContexts.insert("k", &context);
    }
    // The destructor body runs before the members are destroyed, so the registry entry is gone
    // before the context it points to.
    ~Device() { deviceContexts.remove("k"); }

    DeviceContext context;
    BaseSetting settings;
    Identification identification;
};

// The press and release are delivered before mouseClick() returns, so the click count and the
// toast can be checked right afterwards.
void click(WebWinTopLeftPanel& panel)
{
    QTest::mouseClick(panel.logo(), Qt::LeftButton);
}

// The toast is shared by the whole process and keeps its last text when hidden. Only a visible
// dialog counts, and a null string means that nothing is shown.
QString toastText()
{
    return Toast::instance()->dialog() && Toast::instance()->dialog()->isVisible()
               ? Toast::instance()->dialog()->text()
               : QString();
}

} // namespace

// The panels work on process-wide state: the device registry, the language table, the
// configuration, the toast, the click counter and the engine probe. initTestCase() puts one
// language into the table for all tests, init() resets the shared parts before every row, and a
// test that needs a device holds a Device on its stack.
class tst_TitlePanels : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::AppDirScope> m_dir;
    EngineConfig m_engine;
    Languages::LanguageParam m_param;
    // Points to m_param and m_engine, and the language table points to this object. All three are
    // members because they have to outlive every test that looks the language up.
    Languages::LanguageSetting m_setting;

private slots:
    void initTestCase()
    {
        m_engine.urls = {"wss://a.example/v1", "wss://b.example/v2"};
        m_engine.type = Engines::XF_ASR;
        m_param.param = "zh_cn";
        m_param.accent = "mandarin";
        m_param.group = QStringLiteral("中文");
        m_param.urlIndex = 1;
        m_param.desc = QStringLiteral("普通话");
        m_param.type = Engines::XF_ASR;
        m_setting.category = Engines::ASR;
        m_setting.param = &m_param;
        m_setting.engine = &m_engine;
        // The part of the key after the dash is the same text that Device stores in
        // asr_languageAndAccent. A click on the logo finds this setting through it, and a
        // different text there leads to the "not found" message.
        Languages::instance()->settingsByFullParam.insert("0-zh_cn,mandarin", &m_setting);
    }
    // Takes the pointer to m_setting out of the table before the test object is destroyed.
    void cleanupTestCase() { Languages::instance()->settingsByFullParam.remove("0-zh_cn,mandarin"); }
    void init()
    {
        m_dir = std::make_unique<TestSupport::AppDirScope>();
        Configurations::instance().load();
        // The counter and the probe are static and survive the panel. unknownSpeechLanguage() ends
        // with 11 clicks counted and summaryWithTheEngine() leaves a probe installed, and both
        // would alter the next summary test.
        WebWinTopLeftPanel::resetClickCount();
        WebWinTopLeftPanel::setEngineProbe(nullptr);
        if (Toast::instance()->dialog())
            Toast::instance()->dialog()->hide();
    }
    void cleanup() { m_dir.reset(); }

    // The expected sizes start from a 32 px button, an 18 px glyph and a 36 px add glyph,
    // multiplied by the scale and, at scale 1.0, divided by the ratio.
    void scaleButtons_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("glyph");
        QTest::addColumn<int>("addGlyph");
        QTest::newRow("1.0, 1.0") << 1.0 << 1.0 << 32 << 18 << 36;
        // The button size is rounded but the glyph sizes are cut: 32 / 1.25 = 25.6 gives 26, while
        // 18 / 1.25 = 14.4 gives 14 and 36 / 1.25 = 28.8 gives 28.
        QTest::newRow("1.0, 1.25") << 1.0 << 1.25 << 26 << 14 << 28;
        // 32 * 1.5 = 48, 18 * 1.5 = 27 and 36 * 1.5 = 54. Dividing by the ratio as well would
        // bring back 32, 18 and 36.
        QTest::newRow("1.5, 1.5: ratio ignored") << 1.5 << 1.5 << 48 << 27 << 54;
        QTest::newRow("0.75, 1.0") << 0.75 << 1.0 << 24 << 13 << 27;
        // 0.828125 is 53/64, which a double holds exactly, so the product really is a half and not
        // a value just below it. The glyphs are cut again: 14.9 gives 14 and 29.8 gives 29.
        QTest::newRow("halves round away") << 0.828125 << 1.0 << 27 << 14 << 29; // 26.5 -> 27
    }
    void scaleButtons()
    {
        QFETCH(double, scale);
        QFETCH(double, ratio);
        QFETCH(int, size);
        QFETCH(int, glyph);
        QFETCH(int, addGlyph);
        WebWinTopRightPanel panel;
        panel.scaleButtons(scale, ratio);
        const QList<QAbstractButton*> buttons = {panel.menuButton(),     panel.exitButton(),
                                                 panel.maximizeButton(), panel.minimizeButton(),
                                                 panel.refreshButton(),  panel.addButton()};
        for (QAbstractButton* button : buttons) {
            // Equal minimum and maximum sizes fix the button, so a layout can neither stretch nor
            // shrink it.
            QCOMPARE(button->minimumSize(), QSize(size, size));
            QCOMPARE(button->maximumSize(), QSize(size, size));
        }
        QCOMPARE(panel.exitButton()->font().pixelSize(), glyph);
        QCOMPARE(panel.exitButton()->text(), QString(QChar(IconHelper::GlyphClose)));
        QCOMPARE(panel.refreshButton()->text(), QString(QChar(IconHelper::GlyphRefresh)));
        QCOMPARE(panel.menuButton()->font().pixelSize(), glyph);
        QCOMPARE(panel.addButton()->font().pixelSize(), addGlyph);
        QCOMPARE(panel.addButton()->text(), QString(QChar(IconHelper::GlyphAdd)));
    }

    void rightPanelParts_data()
    {
        QTest::addColumn<bool>("debugUi");
        QTest::newRow("user") << false;
        QTest::newRow("developer") << true;
    }
    void rightPanelParts()
    {
        QFETCH(bool, debugUi);
        // Set before the panel is built, because the constructor decides which parts to hide and
        // nothing here refreshes them later.
        Configurations::instance().enableDebugUI = debugUi;
        WebWinTopRightPanel panel;
        // The panel is not shown, so isVisible() would be false for all its children. isHidden()
        // tells whether a part itself was hidden.
        QCOMPARE(panel.avatar()->isHidden(), !debugUi);
        QCOMPARE(panel.debugButton()->isHidden(), !debugUi);
        QVERIFY(panel.addButton()->isHidden());
        QVERIFY(panel.enableSwitch()->isHidden());
        QVERIFY(!panel.exitButton()->isHidden());
        QCOMPARE(panel.menuButton()->popupMode(), QToolButton::InstantPopup);
        QCOMPARE(panel.palette().color(QPalette::Window), QColor(Qt::white));
        QVERIFY(panel.hasMouseTracking());
    }

    // What each title button draws is a glyph of its own font, not an empty box.
    void titleGlyphsAreInTheirFonts()
    {
        WebWinTopRightPanel right;
        WindowTitlePanel title;
        const QList<QAbstractButton*> buttons = {
            right.menuButton(),     right.minimizeButton(), right.maximizeButton(),
            right.exitButton(),     right.refreshButton(),  right.addButton(),
            title.minimizeButton(), title.maximizeButton(), title.exitButton()};
        for (QAbstractButton* button : buttons) {
            // Also guards the at(0) below: a button without text fails here and leaves the test
            // before the string is indexed.
            QCOMPARE(button->text().size(), 1);
            const int glyph = button->text().at(0).unicode();
            // The font is asked directly whether it has the code point. On failure the message
            // names the button, the code in hexadecimal and the font family.
            QVERIFY2(IconHelper::missingGlyphs(button->font(), {glyph}).isEmpty(),
                     qPrintable(QStringLiteral("%1: U+%2 is not in %3")
                                    .arg(button->objectName(), QString::number(glyph, 16).toUpper(),
                                         button->font().family())));
        }
    }

    void windowTitlePanel()
    {
        WindowTitlePanel panel;
        QCOMPARE(panel.property("canMove"), QVariant(false));
        QCOMPARE(panel.minimizeButton()->text(), QString(QChar(IconHelper::GlyphMinimize)));
        QCOMPARE(panel.maximizeButton()->text(), QString(QChar(IconHelper::GlyphMaximize)));
        QCOMPARE(panel.exitButton()->font().pixelSize(), 16);
        panel.setTitle("标题 title");
        QCOMPARE(panel.title(), QStringLiteral("标题 title"));
        auto* extra = new QPushButton;
        // Inserting the button makes the panel its parent, so the panel deletes it and the test
        // does not.
        panel.insertWidget(3, extra);
        QCOMPARE(extra->parentWidget(), &panel);
        auto* icon = panel.findChild<QLabel*>("lblIcon");
        // pixmap() returns a pointer that is null when the label has no image, so it is tested
        // before the pixmap itself.
        QVERIFY(icon && icon->pixmap() && !icon->pixmap()->isNull());
        panel.showLogo(false);
        QVERIFY(icon->isHidden());
    }

    // --- Brand --------------------------------------------------------------------------

    void emptyTitleKeepsTheLabelHidden()
    {
        WebWinTopLeftPanel panel;
        QVERIFY(panel.titleLabel()->isHidden());
        QVERIFY(panel.logo()->pixmap() && !panel.logo()->pixmap()->isNull());
        // A brand without a title still sets the logo but must leave the label hidden, so no empty
        // gap appears beside it.
        panel.setBrand(":/logo/logo.png", QString(), "#fff", "#000");
        QVERIFY(panel.titleLabel()->isHidden());
        // The last argument is the colour of the title text. The one before it is for the selected
        // tab, which brandColoursTheMainTabs() checks.
        panel.setBrand(":/logo/logo.png", "Brand", "#fff", "#123456");
        QVERIFY(!panel.titleLabel()->isHidden());
        QCOMPARE(panel.titleLabel()->text(), QStringLiteral("Brand"));
        QCOMPARE(panel.titleLabel()->styleSheet(), QStringLiteral("color:#123456"));
    }

    void brandColoursTheMainTabs()
    {
        QWidget main;
        auto* tabs = new QTabWidget(&main);
        // The panel has no pointer to the tabs. It reaches them through the main widget set in
        // AppHelper and this object name, so both must be in place before setBrand().
        tabs->setObjectName("webTabWidget");
        AppHelper::instance()->setMainWidget(&main);
        WebWinTopLeftPanel panel;
        panel.setBrand(":/logo/logo.png", "Brand", "#abcdef", "#000");
        // Cleared before the comparisons: a failing QCOMPARE returns at once and would leave
        // AppHelper pointing to a destroyed local widget.
        AppHelper::instance()->setMainWidget(nullptr);
        QCOMPARE(tabs->styleSheet(), QStringLiteral("QTabBar::tab:selected{background:#abcdef}"));
        QCOMPARE(tabs->tabBar()->styleSheet(), QStringLiteral("QTabBar::tab:selected{background:#abcdef}"));
    }

    void wideLogoOfModel64_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("image") << ":/logo/logo.png" << true;
        QTest::newRow("missing image") << ":/no/such.png" << false;
    }
    void wideLogoOfModel64()
    {
        QFETCH(QString, image);
        QFETCH(bool, loaded);
        // The model decides how setBrand() lays out the logo, so the device has to be registered
        // before the brand is set.
        Device device(64);
        WebWinTopLeftPanel panel;
        panel.setBrand(":/logo/logo.png", "Old", "#fff", "#111111");
        panel.show();
        // Widths are final only once the window has been laid out and exposed; the sum below is
        // built from them.
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // Measured before the second setBrand(), which resizes the logo. The new image takes the
        // room of the old logo and title less 30 px: a 42 px logo beside a 60 px title would give
        // 72.
        const int wide = panel.logo()->width() + panel.titleLabel()->width() - 30;
        panel.setBrand(image, "New", "#fff", "#222222");
        if (loaded) {
            QCOMPARE(panel.logo()->minimumSize(), QSize(wide, 42));
            QCOMPARE(panel.logo()->pixmap()->size(), QSize(wide, 42));
            QCOMPARE(panel.titleLabel()->text(), QStringLiteral("New"));
        } else {
            // Nothing changes, not even the title.
            QVERIFY(!panel.titleLabel()->isHidden());
            QCOMPARE(panel.titleLabel()->text(), QStringLiteral("Old"));
            QCOMPARE(panel.titleLabel()->styleSheet(), QStringLiteral("color:#111111"));
        }
    }

    // --- Diagnostic summary ----------------------------------------------------------------

    void elevenClicksShowTheSummary()
    {
        Device device;
        WebWinTopLeftPanel panel;
        RunEnv::edition = "main";
        RunEnv::area = 1;
        // Ten clicks stay silent. The eleventh shows the summary and sets the counter back to 0.
        for (int i = 0; i < 10; ++i)
            click(panel);
        QCOMPARE(toastText(), QString());
        click(panel);
        const QString text = toastText();
        // The language part joins the setting built in initTestCase() with its engine type and
        // URL. Nothing stands between the description and the URL because init() removed the
        // probe.
        QVERIFY(text.startsWith(
            QStringLiteral("版本: main, 区域: 国内\n \n当前识别语言: XF_ASR - {Key: \"中文\" , "
                           "Param: zh_cn,mandarin, desc: 普通话}, URL: wss://b.example/v2")));
        QVERIFY(text.contains(QStringLiteral("\n \n设备: \n 产品型号: 12\n 识别信息: ")));
        // Without engine information the service section ends right after its heading.
        QVERIFY(text.endsWith(QStringLiteral("\n \n服务: ")));
        QCOMPARE(WebWinTopLeftPanel::clickCount(), 0);

        // The next summary needs eleven clicks again.
        Toast::instance()->dialog()->hide();
        for (int i = 0; i < 10; ++i)
            click(panel);
        QCOMPARE(toastText(), QString());
        click(panel);
        QVERIFY(!toastText().isEmpty());
    }

    void summaryWithTheEngine()
    {
        Device device;
        RunEnv::area = 2;
        // The probe receives the setting that was looked up for the device. It answers only for
        // the matching engine type, so the final comparison also proves that the right setting was
        // passed on.
        WebWinTopLeftPanel::setEngineProbe([](const Languages::LanguageSetting& setting) {
            return setting.engine && setting.engine->type == Engines::XF_ASR
                       ? std::optional<WebWinTopLeftPanel::EngineInfo>(
                             {QStringLiteral("讯飞云平台x"), "10.0.0.9"})
                       : std::nullopt;
        });
        // Built directly from the same device, setting and engine information. The text shown
        // after eleven clicks must equal it, which ties the click path to this function.
        const QString text = WebWinTopLeftPanel::runInfoText(
            device.context, m_setting,
            std::optional<WebWinTopLeftPanel::EngineInfo>({QStringLiteral("讯飞云平台x"), "10.0.0.9"}));
        QVERIFY(text.contains(QStringLiteral(", 区域: 国外")));
        QVERIFY(text.contains(
            QStringLiteral("desc: 普通话}, 识别引擎信息: 讯飞云平台x, URL: wss://b.example/v2")));
        QVERIFY(text.endsWith(QStringLiteral("\n \n服务: \n 中转服务器ip: 10.0.0.9")));

        WebWinTopLeftPanel panel;
        WebWinTopLeftPanel::resetClickCount();
        for (int i = 0; i < 11; ++i)
            click(panel);
        QCOMPARE(toastText(), text);
    }

    void clicksWithoutADeviceAreKept()
    {
        WebWinTopLeftPanel panel;
        // Without a device the counter runs past eleven and no toast appears. The limit is
        // therefore a minimum: once a device exists, the sixteenth click shows the summary and
        // clears the counter.
        for (int i = 0; i < 15; ++i)
            click(panel);
        QCOMPARE(toastText(), QString());
        QCOMPARE(WebWinTopLeftPanel::clickCount(), 15);
        // Registered after the panel was built, so the panel has to look the device up at the
        // click and not in its constructor.
        Device device;
        click(panel);
        QVERIFY(!toastText().isEmpty());
        QCOMPARE(WebWinTopLeftPanel::clickCount(), 0);
    }

    void unknownSpeechLanguage()
    {
        Device device;
        // Takes effect although the device is already registered, because the context points to
        // this settings object. The language table has no entry for this text.
        device.settings.asr_languageAndAccent = "xx";
        WebWinTopLeftPanel panel;
        for (int i = 0; i < 11; ++i)
            click(panel);
        QCOMPARE(toastText(), QStringLiteral("没有找到language设置"));
        // A failed lookup shows its message but keeps the count, unlike a summary, which resets it
        // to 0.
        QCOMPARE(WebWinTopLeftPanel::clickCount(), 11);
    }
};

CORVANE_TEST_GUI_MAIN(tst_TitlePanels)
#include "tst_titlepanels.moc"
