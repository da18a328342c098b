// Partner portal links of the voice mice, built with a fixed clock, PC address
// and dummy keys from the deployment settings and checked by decoding them:
// the AI tab per customer code, key-action pages per model group, the
// scrambled form with its token, the logs that name the host only; and the
// page windows the pointers and mice preload, and the picture search.
#include "AppDirScope.h"
#include "LogCollector.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/Product.h"
#include "device/mouse/MouseDevice.h"
#include "device/mouse/PartnerLinks.h"
#include "device/pointer/PointerDevice.h"
#include "form/WebMainWindow.h"
#include "form/webview/WebWindow.h"
#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QUrlQuery>

#include <memory>

namespace {

// The links must carry this number digit for digit, since expectedQuery prints it in decimal; a
// clock cut to 1700000000 or rounded to 1700000000000 would fail the comparison.
const qint64 kClock = 1700000000123;
const char kMac[] = "AA:BB:CC:DD:EE:FF";

const QVariantMap kKeys{
    {"/Partner/FenDoKey", "dummy-fendo-key0"},      {"/Partner/PexoKey", "dummy-pexo-key-22chars"},
    {"/Partner/LuMerrowKey", "dummy-lumerrow-key-22c"}, {"/Partner/PoLeMarskKey", "dummy-polemarsk-key21"},
    {"/Partner/TorMeldaKey", "dummy-tormelda-k"},   {"/Partner/Model18Key", "dummy-model18-key19"},
    {"/Partner/TorMeldaToken", "aGVhZGVy.cGF5bG9hZA.c2lnbmF0dXJl"},
};

// What a signed address carries.
struct Decoded
{
    QString address; // before data=
    QString data;
    QString cc;
    QByteArray query; // the Base64 decoded
};

Decoded decode(const QString& link)
{
    Decoded d;
    const int at = link.indexOf(QStringLiteral("data="));
    d.address = link.left(at - 1);
    const QString rest = link.mid(at);
    const int cc = rest.indexOf(QStringLiteral("&cc="));
    d.data = rest.mid(5, cc - 5);
    d.cc = rest.mid(cc + 4);
    d.query = QByteArray::fromBase64(d.data.toLatin1());
    return d;
}

QString md5(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).toHex());
}

// XOR with the repeating key is its own inverse, so the same loop would scramble as well as
// restore. With a 16-byte key, byte 16 meets key byte 0 again. The key must not be empty, because
// the modulo would divide by zero.
QByteArray unscramble(QByteArray bytes, const QByteArray& key)
{
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes.at(i) ^ key.at(i % key.size()));
    return bytes;
}

// The main window's slots that the mouse logic invokes by name.
class MainRecorder : public QWidget
{
    Q_OBJECT
public:
    QStringList aiViews;
public slots:
    void changeToAiView(QString url) { aiViews << url; }
};

// Wires one mouse of the given model for a single test. The context holds plain pointers into the
// product, which is declared first and therefore destroyed after the context. The rig must stay
// alive as long as anything made from its context.
struct MouseRig
{
    explicit MouseRig(int model, const QString& serial = QStringLiteral("SN0042"))
    {
        // The context gets its device and product before the logic is built on it, so the logic's
        // constructor already sees a complete context.
        context.device = new DeviceHardwareInfo;
        context.device->setModel(model);
        context.device->setSerialNumber(serial);
        context.productInfo = &product.info;
        context.product = &product;
        logic = new PartnerLinksAccess(&context);
        context.logic = logic;
    }
    ~MouseRig()
    {
        // Preloading leaves its windows in the key actions, and the rig frees whichever are there
        // at the end. Actions that were never preloaded hold null, which delete accepts.
        for (KeyAction& action : product.info.keyActions)
            delete action.window;
    }
    void addAction(const QString& key, const QString& kind, const QString& url)
    {
        KeyAction action;
        action.key = key;
        action.action = kind;
        action.url = url;
        action.mark = QStringLiteral("WebJs");
        product.info.keyActions.append(action);
    }
    // The protected rewrite of the key-action pages.
    struct PartnerLinksAccess : MouseDevice
    {
        using MouseDevice::MouseDevice;
        // The using line brings in the base constructors, and this forwarder makes the protected
        // call reachable from the tests without changing the device class.
        QString query(const QString& url, bool longPress) { return partnerQuery(url, longPress); }
    };
    QString partnerQuery(const QString& url, bool longPress) { return logic->query(url, longPress); }

    Product product;
    DeviceContext context;
    PartnerLinksAccess* logic;
};

} // namespace

// The clock, PC address and main widget are set once for the whole run, while the settings
// directory and the log start afresh for each test and each data row. Tests may therefore change
// the settings or read the log without affecting one another.
class TestPartnerLinks : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::AppDirScope> appDir;
    MainRecorder main;

    // The directory for the file must exist first, which is why init calls makeDir before this.
    // QSettings drops the leading slash of a key, so "/Partner/PexoKey" lands in the group
    // Partner. The values reach the disk when ini is destroyed at the end of the function, before
    // any link is built.
    void writeIni(const QVariantMap& values)
    {
        QSettings ini(Configurations::filePath(), QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            ini.setValue(it.key(), it.value());
    }
    // The result is compared as whole text, so the order of the fields counts as well as their
    // values. The address is spelled out here and must match kMac. The serial goes in by the first
    // arg call, so it must not contain place markers such as %2, which the later calls would fill.
    QString expectedQuery(const QString& action, int model, const QString& serial = "SN0042") const
    {
        return QStringLiteral("channel_id=01&device_id=%1&model=%2&pcid=AA:BB:CC:DD:EE:FF&timestamp=%3&action=%4")
            .arg(serial)
            .arg(model)
            .arg(kClock)
            .arg(action);
    }

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector();
        PartnerLinks::setClockForTesting([] { return kClock; });
        PartnerLinks::setPcIdForTesting([] { return QString::fromLatin1(kMac); });
        AppHelper::instance()->setMainWidget(&main);
    }
    void cleanupTestCase()
    {
        // Both hooks are static and would outlive this object, as would the pointer to the member
        // main, so all three are withdrawn before the test object goes.
        PartnerLinks::setClockForTesting({});
        PartnerLinks::setPcIdForTesting({});
        AppHelper::instance()->setMainWidget(nullptr);
    }
    void init()
    {
        appDir = std::make_unique<TestSupport::AppDirScope>();
        appDir->makeDir("/config");
        writeIni(kKeys);
        // Called only for its side effect: lines logged during the setup are dropped, so the
        // counts in a test cover that test alone.
        TestSupport::takeLog();
    }
    // Releasing the scope here means that the next init builds its own with no earlier one still
    // alive.
    void cleanup() { appDir.reset(); }

    void aiTab_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("key");
        const QString version = UpgradeHelper::instance()->version();
        QTest::newRow("Pexo") << "Pexo" << "https://pexo.example/ai" << "https://pexo.example/ai"
                              << kKeys.value("/Partner/PexoKey").toString();
        // The code is matched without regard to case. As the address already has a query, the
        // signed fields must be joined with "&" and leave "lang=zh" as it was.
        QTest::newRow("pexo in any case, address with a query")
            << "pExO" << "https://pexo.example/ai?lang=zh" << "https://pexo.example/ai?lang=zh"
            << kKeys.value("/Partner/PexoKey").toString();
        QTest::newRow("LuMerrow") << "LuMerrow" << "https://lu.example/" << "https://lu.example/"
                                  << kKeys.value("/Partner/LuMerrowKey").toString();
        QTest::newRow("PoLeMarsk") << "PoLeMarsk" << "https://pole.example/x" << "https://pole.example/x"
                                   << kKeys.value("/Partner/PoLeMarskKey").toString();
        // The type and version go into the plain address ahead of the signed part, so they are
        // readable without decoding and "data=" follows with "&" although the given address had no
        // query.
        QTest::newRow("FenDo with the version")
            << "FenDo" << "https://fendo.example/ai" << "https://fendo.example/ai?type=mouse&v=" + version
            << kKeys.value("/Partner/FenDoKey").toString();
        // A code without a key still gets a signed link; its check code is then the MD5 of the
        // data with nothing appended.
        QTest::newRow("unknown code: no key") << "Other" << "https://other.example/" << "https://other.example/"
                                              << QString();
    }
    void aiTab()
    {
        QFETCH(QString, code);
        QFETCH(QString, url);
        QFETCH(QString, address);
        QFETCH(QString, key);
        MouseRig rig(7);
        const QString link = rig.logic->buildPartnerUrl(url, code);
        const Decoded d = decode(link);
        QCOMPARE(d.address, address);
        // Looks at the one character that decode throws away: "&" when the address already
        // contains a "?", otherwise "?".
        QCOMPARE(link.at(address.size()), QChar(address.contains('?') ? '&' : '?'));
        QCOMPARE(QString::fromUtf8(d.query), expectedQuery("click", 7));
        // Decoding from Base64 skips characters it does not know, so a damaged or escaped value
        // could still decode correctly. Encoding the result again and comparing it proves the
        // standard alphabet and the padding.
        QCOMPARE(d.data, QString::fromLatin1(d.query.toBase64()));
        // The check code covers the Base64 text as it stands in the link, followed by the key, not
        // the decoded query.
        QCOMPARE(d.cc, md5(d.data + key));
        QCOMPARE(d.cc.size(), 32);
    }

    void j47IsUnchanged()
    {
        MouseRig rig(7);
        // The link is compared directly because it has no "data=" for decode to find.
        QCOMPARE(rig.logic->buildPartnerUrl("https://j47.example/ai", "J47"), QString("https://j47.example/ai"));
    }

    // The query with the partner's token, scrambled with its key, then signed.
    void torMeldaIsScrambled()
    {
        MouseRig rig(7);
        const QString link = rig.logic->buildPartnerUrl("https://tormelda.example/ai", "TorMelda");
        const Decoded d = decode(link);
        QCOMPARE(d.address, QString("https://tormelda.example/ai"));
        const QByteArray key = kKeys.value("/Partner/TorMeldaKey").toByteArray();
        // expectedQuery does not fit here, since the token sits between the timestamp and the
        // action. The scrambling lies beneath the Base64, so the order is decode first, then XOR.
        QCOMPARE(QString::fromUtf8(unscramble(d.query, key)),
                 QStringLiteral("channel_id=01&device_id=SN0042&model=7&pcid=AA:BB:CC:DD:EE:FF&timestamp=%1"
                                "&token=aGVhZGVy.cGF5bG9hZA.c2lnbmF0dXJl&action=click")
                     .arg(kClock));
        QCOMPARE(d.cc, md5(d.data + QString::fromLatin1(key)));
    }

    void keyActionPages_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("keyName");
        // Here the model number picks the key and no customer code is passed. Models 21 and 285
        // share one key, as do 32 and 56.
        QTest::newRow("18") << 18 << "/Partner/Model18Key";
        QTest::newRow("21") << 21 << "/Partner/PexoKey";
        QTest::newRow("285") << 285 << "/Partner/PexoKey";
        QTest::newRow("32") << 32 << "/Partner/LuMerrowKey";
        QTest::newRow("56") << 56 << "/Partner/LuMerrowKey";
        QTest::newRow("43") << 43 << "/Partner/FenDoKey";
        QTest::newRow("39") << 39 << "/Partner/PoLeMarskKey";
        QTest::newRow("any other") << 7 << "";
    }
    void keyActionPages()
    {
        QFETCH(int, model);
        QFETCH(QString, keyName);
        const QString key = kKeys.value(keyName).toString();
        MouseRig rig(model);
        // The kind of press may change only the action field; address, key and signing stay the
        // same for both.
        for (bool longPress : {true, false}) {
            const Decoded d = decode(rig.partnerQuery("https://portal.example/search", longPress));
            QCOMPARE(d.address, QString("https://portal.example/search"));
            QCOMPARE(QString::fromUtf8(d.query), expectedQuery(longPress ? "longPress" : "click", model));
            QCOMPARE(d.cc, md5(d.data + key));
        }
    }

    // Keys come from the deployment: without them the check code is the
    // MD5 of the data alone.
    void withoutKeysSignsWithAnEmptyKey()
    {
        // init has already written the keys, so this test needs a second directory in which
        // writeIni is not called.
        appDir = std::make_unique<TestSupport::AppDirScope>();
        appDir->makeDir("/config");
        MouseRig rig(21);
        const Decoded d = decode(rig.logic->buildPartnerUrl("https://pexo.example/ai", "Pexo"));
        QCOMPARE(d.cc, md5(d.data));
    }

    // A serial that holds query characters cannot add fields to the query.
    void serialCannotInjectFields()
    {
        MouseRig rig(21, "SN&pcid=evil#x");
        const Decoded d = decode(rig.partnerQuery("https://portal.example/", false));
        const QUrlQuery query(QString::fromUtf8(d.query));
        // Inserted raw, the serial would read "device_id=SN&pcid=evil#x" and the parser would
        // return two pcid values. One value here, and the whole serial after decoding below, show
        // that it was percent-encoded.
        QCOMPARE(query.allQueryItemValues("pcid"), QStringList{kMac});
        QCOMPARE(query.queryItemValue("device_id", QUrl::FullyDecoded), QString("SN&pcid=evil#x"));
    }

    // The log names the portal's host; no query, device data or key.
    void logsCarryTheHostOnly()
    {
        MouseRig rig(43);
        const QString link = rig.logic->buildPartnerUrl("https://fendo.example/ai", "FenDo");
        rig.partnerQuery("https://portal.example/search", true);
        const QStringList log = TestSupport::takeLog();
        // The hosts must be found first; otherwise an empty log would satisfy the zero counts
        // below.
        QVERIFY(TestSupport::countLines(log, "fendo.example") >= 1);
        QVERIFY(TestSupport::countLines(log, "portal.example") >= 1);
        for (const QString& secret : {QString("SN0042"), QString(kMac), decode(link).data, decode(link).cc,
                                      kKeys.value("/Partner/FenDoKey").toString(), QString("channel_id")})
            QCOMPARE(TestSupport::countLines(log, secret), 0);
    }

    // --- Preloaded page windows --------------------------------------------------------

    // The windows are made hidden and not loaded: the key that shows one
    // loads its page (so the address a window is made with is not kept).
    void mousePreloadsItsPages_data()
    {
        QTest::addColumn<int>("model");
        QTest::newRow("model 15") << 15;
        QTest::newRow("model 43") << 43;
        QTest::newRow("model 7") << 7;
    }
    void mousePreloadsItsPages()
    {
        QFETCH(int, model);
        MouseRig rig(model);
        rig.addAction("searchClick", "2", "https://j47.example/search");
        rig.addAction("translateClick", "2", "https://translate.example/");
        rig.logic->preloadSearchPage();
        WebWindow* search = rig.product.info.keyAction("searchClick")->window;
        WebWindow* translate = rig.product.info.keyAction("translateClick")->window;
        QVERIFY(search && translate);
        QCOMPARE(search->context(), &rig.context);
        QVERIFY(!search->isVisible());
        // Made with the address, loaded only when shown.
        QVERIFY(search->url().isEmpty());
        const QSize full = AppHelper::screenAt()->size();
        // The size is 80 percent of the full screen, cut to whole pixels, and neither side goes
        // below the window's minimum. A 1366 by 768 screen gives 1092 by 614; with a minimum width
        // of 1200 it would be 1200 by 614.
        QCOMPARE(search->size(), QSize(int(full.width() * 0.8), int(full.height() * 0.8)).expandedTo(search->minimumSize()));
        // The log is taken before the second preload, which would otherwise add to the count of
        // exactly one.
        const QStringList log = TestSupport::takeLog();
        QCOMPARE(TestSupport::countLines(log, "预装载页面 - https://translate.example/"), 1);

        // Preloaded again (a second login answer): the old windows go.
        QPointer<WebWindow> old = search;
        rig.logic->preloadSearchPage();
        QVERIFY(rig.product.info.keyAction("searchClick")->window != search);
        QTRY_VERIFY(!old);
    }

    // Goes through three states of one product: no action at all, a search action of kind "1", and
    // the same entry changed to kind "2". Only the last may produce a window.
    void pointerWithoutASearchActionPreloadsNothing()
    {
        Product product;
        DeviceContext context;
        context.productInfo = &product.info;
        PointerDevice pointer(&context);
        pointer.preloadSearchPage();
        KeyAction browser;
        browser.key = "searchClick";
        browser.action = "1";
        product.info.keyActions.append(browser);
        pointer.preloadSearchPage();
        QVERIFY(!product.info.keyActions.first().window);
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "预装载页面"), 0);

        product.info.keyActions.first().action = "2";
        product.info.keyActions.first().url = "https://search.example/";
        pointer.preloadSearchPage();
        // No MouseRig cleans up here, so the test takes the window itself. Declared last, it is
        // destroyed before the pointer device and the context.
        std::unique_ptr<WebWindow> window(product.info.keyActions.first().window);
        QVERIFY(window);
        // Pointers measure the available area, without task bars and the like, and take 60
        // percent, whereas the mice take their share of the full screen. An area of 1366 by 728
        // gives 819 by 436.
        const QSize available = AppHelper::screenAt()->availableSize();
        QCOMPARE(window->size(), QSize(int(available.width() * 0.6), int(available.height() * 0.6))
                                     .expandedTo(window->minimumSize()));
    }

    void pictureSearch_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("address");
        // Mode 0 adds "/picture" to the path of the search action's address and mode 1 leaves the
        // path alone. In both, the space and the "&" of the image text are encoded, so it remains
        // a single value.
        QTest::newRow("0") << 0 << "https://pole.example/s/picture?image=a%20b%26c";
        QTest::newRow("1") << 1 << "https://pole.example/s?image=a%20b%26c";
        QTest::newRow("2: empty") << 2 << "";
    }
    void pictureSearch()
    {
        QFETCH(int, mode);
        QFETCH(QString, address);
        MouseRig rig(39);
        rig.addAction("searchClick", "2", "https://pole.example/s");
        // The recorder is shared by all rows, so calls from an earlier row must go first.
        main.aiViews.clear();
        rig.logic->openPictureSearch(mode, "a b&c");
        // Comparing the whole list demands exactly one call, and the retry allows for a call that
        // arrives through the event loop.
        QTRY_COMPARE(main.aiViews, QStringList{address});
    }
};

// The test object has a QWidget member, so a QApplication must exist before the object is
// constructed. The moc include after this line is needed because classes with Q_OBJECT are defined
// in this source file.
CORVANE_TEST_GUI_MAIN(TestPartnerLinks)
#include "tst_partnerlinks.moc"
