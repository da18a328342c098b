// The program-list routes of the voice-search page over installed programs
// read from fixture desktop entries by the Linux OS helper: the list with
// its picked state and icons, picking and unpicking (only what is installed,
// once), picking all, and lists that cannot be written.

#include "AppDirScope.h"
#include "DeviceRouteFixture.h"
#include "LogCollector.h"
#include "TestMain.h"
#include "config/HotwordKeywordStore.h"
#include "logic/businessLogic/cefProxy/Handle_VoiceSearch.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>

using namespace BridgeTest;
using TestSupport::countLines;
using TestSupport::takeLog;

namespace {

DataHandler<KeywordVO>& autoKeywords()
{
    return HotwordKeywordStore::instance()->autokeywords;
}

QJsonArray arrayOf(const QString& json)
{
    return QJsonDocument::fromJson(json.toUtf8()).array();
}

QImage pngOf(const QString& base64)
{
    const QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
    return bytes.startsWith("\x89PNG") ? QImage::fromData(bytes, "PNG") : QImage();
}

QString urlSafe(const QString& path)
{
    return QString::fromLatin1(
        path.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QJsonArray picked(const QList<QPair<QString, QString>>& programs)
{
    QJsonArray array;
    for (const auto& p : programs)
        array.append(QJsonObject{{"iconPath", p.second}, {"name", p.first}});
    return array;
}

const QString kAlpha = QStringLiteral("Alpha Player");
const QString kAlphaPath = QStringLiteral("/usr/bin/alpha-player --play");
// Its standard Base64 holds a "/".
const QString kEpsilonPath = QStringLiteral("\"/opt/what??/run\"");

} // namespace

class tst_VoiceSearchApps : public QObject
{
    Q_OBJECT

    TestSupport::TempAppDir m_data;
    std::unique_ptr<TestSupport::AppDirScope> m_dir;

    QString deltaPath() const { return m_data.filePath("/bin/delta"); }
    void writeEntry(const QString& file, const QString& name, const QString& exec, const QString& icon)
    {
        QByteArray text =
            "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + exec.toUtf8() + "\n";
        if (!icon.isEmpty())
            text += "Icon=" + icon.toUtf8() + "\n";
        QVERIFY(TestSupport::writeFile(m_data.filePath("/data/applications/" + file), text));
    }
    QVector<KeywordVO> saved() const
    {
        DataHandler<KeywordVO> fresh;
        fresh.setFilePath("/config/autokeywords.json");
        fresh.load();
        return fresh.items;
    }
    CefResult pick(const QString& checked, const QString& name, const QString& path)
    {
        return callRoute("voiceSearch/checkedIconBox",
                         {{"checked", checked}, {"name", name}, {"iconPath", urlSafe(path)}});
    }

private slots:
    void initTestCase()
    {
        TestSupport::installLogCollector(QsLogging::DebugLevel);
        for (const char* dir : {"/data/applications", "/data/icons/hicolor/48x48/apps", "/img", "/bin"})
            QVERIFY(QDir().mkpath(m_data.filePath(dir)));
        QImage wide(200, 100, QImage::Format_RGB32);
        wide.fill(Qt::red);
        QVERIFY(wide.save(m_data.filePath("/img/alpha.png")));
        QImage square(48, 48, QImage::Format_ARGB32);
        square.fill(Qt::blue);
        QVERIFY(square.save(m_data.filePath("/data/icons/hicolor/48x48/apps/beta.png")));
        QVERIFY(TestSupport::writeFile(deltaPath(), "#!/bin/sh\nexit 0\n"));
        QVERIFY(QFile::setPermissions(deltaPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        writeEntry("alpha.desktop", kAlpha, "/usr/bin/alpha-player --play %U",
                   m_data.filePath("/img/alpha.png"));
        writeEntry("beta.desktop", "Beta Tool", "/opt/beta/tool", "beta");
        writeEntry("delta.desktop", "Delta", deltaPath(), QString());
        writeEntry("epsilon.desktop", "Epsilon", "/opt/what??/run", QString());
        writeEntry("gamma.desktop", "Gamma", "/opt/gamma/run", m_data.filePath("/img/missing.png"));
        qputenv("XDG_DATA_HOME", m_data.filePath("/data").toLocal8Bit());
        qputenv("XDG_DATA_DIRS", "/nonexistent");
    }
    void init()
    {
        m_dir = std::make_unique<TestSupport::AppDirScope>();
        m_dir->makeDir("/config");
        autoKeywords().items.clear();
        HotwordKeywordStore::instance()->keywords.items.clear();
        HotwordKeywordStore::instance()->load();
        takeLog();
    }
    void cleanup() { m_dir.reset(); }

    void installedPrograms()
    {
        autoKeywords().items = {KeywordVO(3, kAlpha, kAlphaPath, ""),
                                KeywordVO(3, "beta tool", "/opt/beta/tool", "")};
        const CefResult result = callRoute("voiceSearch/installedAppList");
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("成功获取"));
        const QJsonArray list = arrayOf(result.data);
        QCOMPARE(list.size(), 5);
        QStringList rows;
        for (const QJsonValue& v : list) {
            const QJsonObject e = v.toObject();
            QCOMPARE(e.keys(), (QStringList{"checked", "icon", "iconPath", "name"}));
            const QImage icon = pngOf(e.value("icon").toString());
            rows << QStringLiteral("%1|%2|%3|%4x%5")
                        .arg(e.value("name").toString(), e.value("iconPath").toString())
                        .arg(e.value("checked").toBool())
                        .arg(icon.width())
                        .arg(icon.height());
        }
        // Checked by the exact name; icons from an image path, a theme name,
        // the program's own file; none for files that are not there.
        QCOMPARE(rows, (QStringList{
                           kAlpha + "|" + kAlphaPath + "|1|64x64",
                           "Beta Tool|/opt/beta/tool|0|64x64",
                           "Delta|" + deltaPath() + "|0|32x32",
                           "Epsilon|" + kEpsilonPath + "|0|0x0",
                           "Gamma|/opt/gamma/run|0|0x0",
                       }));
        QCOMPARE(list.at(3).toObject().value("icon").toString(), QString());
    }

    void fileIcons_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        QTest::newRow("PNG, scaled whatever its shape") << "/img/alpha.png" << QSize(64, 64);
        QTest::newRow("ICO") << "/img/icon.ico" << QSize(64, 64);
        QTest::newRow("image without its suffix") << "/img/picture" << QSize(64, 64);
        QTest::newRow("executable: the shell's icon") << "/bin/delta" << QSize(32, 32);
        QTest::newRow("no image") << "/img/notes.txt" << QSize();
        QTest::newRow("missing") << "/img/missing.png" << QSize();
        QTest::newRow("folder") << "/bin" << QSize();
        QTest::newRow("empty path") << "" << QSize();
    }
    void fileIcons()
    {
        QFETCH(QString, file);
        QFETCH(QSize, size);
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::green);
        QVERIFY(image.save(m_data.filePath("/img/icon.ico"), "ICO"));
        QVERIFY(image.save(m_data.filePath("/img/picture"), "BMP"));
        QVERIFY(TestSupport::writeFile(m_data.filePath("/img/notes.txt"), "not an image"));
        const QString base64 =
            Handle_VoiceSearch::fileIcon(file.isEmpty() ? QString() : m_data.filePath(file));
        if (!size.isValid()) {
            QCOMPARE(base64, QString());
            return;
        }
        // Standard alphabet, padded.
        QVERIFY(QByteArray::fromBase64(base64.toLatin1()).toBase64() == base64.toLatin1());
        QCOMPARE(pngOf(base64).size(), size);
    }

    void pickAndUnpick()
    {
        CefResult result = pick("true", kAlpha, kAlphaPath);
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("成功操作"));
        QCOMPARE(arrayOf(result.data), picked({{kAlpha, kAlphaPath}}));
        QCOMPARE(saved().size(), 1);
        QCOMPARE(saved().at(0).keywordType, 3);
        QCOMPARE(saved().at(0).keywordTypeDesc, QStringLiteral("自动检测关键词"));
        QCOMPARE(saved().at(0).content, kAlphaPath);

        // A second pick adds nothing, so one unpick unpicks.
        QCOMPARE(arrayOf(pick("1", kAlpha, kAlphaPath).data), picked({{kAlpha, kAlphaPath}}));
        QCOMPARE(saved().size(), 1);
        QCOMPARE(arrayOf(pick("0", kAlpha, kAlphaPath).data), QJsonArray());
        QCOMPARE(saved().size(), 0);
        QCOMPARE(arrayOf(callRoute("voiceSearch/installedAppList").data).at(0).toObject().value("checked"),
                 QJsonValue(false));
    }

    void truthValues_data()
    {
        QTest::addColumn<QString>("checked");
        QTest::addColumn<bool>("picks");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("FALSE") << "FALSE" << false;
        QTest::newRow("true") << "true" << true;
        QTest::newRow("yes") << "yes" << true;
        QTest::newRow("00") << "00" << true;
    }
    void truthValues()
    {
        QFETCH(QString, checked);
        QFETCH(bool, picks);
        if (!picks)
            QCOMPARE(pick("1", "Gamma", "/opt/gamma/run").code, 0);
        QCOMPARE(pick(checked, "Gamma", "/opt/gamma/run").code, 0);
        QCOMPARE(saved().size(), picks ? 1 : 0);
    }

    // Voice search starts what is picked: only what the system lists goes in.
    void refusals_data()
    {
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<QString>("message");
        QTest::newRow("no parameters") << QMap<QString, QVariant>() << "请求没有参数";
        QTest::newRow("no icon path")
            << QMap<QString, QVariant>{{"checked", "1"}, {"name", kAlpha}} << "请求参数错误";
        QTest::newRow("no name") << QMap<QString, QVariant>{{"checked", "1"},
                                                            {"iconPath", urlSafe(kAlphaPath)}}
                                 << "请求参数错误";
        QTest::newRow("another program's path")
            << QMap<QString, QVariant>{{"checked", "1"},
                                       {"name", kAlpha},
                                       {"iconPath", urlSafe("/bin/sh -c evil")}}
            << "请求参数错误";
        QTest::newRow("name not installed") << QMap<QString, QVariant>{{"checked", "1"},
                                                                       {"name", "alpha player"},
                                                                       {"iconPath", urlSafe(kAlphaPath)}}
                                            << "请求参数错误";
        QTest::newRow("standard alphabet")
            << QMap<QString, QVariant>{{"checked", "1"},
                                       {"name", "Epsilon"},
                                       {"iconPath", QString::fromLatin1(kEpsilonPath.toUtf8().toBase64())}}
            << "请求参数错误";
    }
    void refusals()
    {
        QFETCH(QVariantMap, params);
        QFETCH(QString, message);
        const CefResult result = callRoute("voiceSearch/checkedIconBox", params);
        QCOMPARE(result.code, 1);
        QCOMPARE(result.message, message);
        QCOMPARE(result.data, QString());
        QVERIFY(autoKeywords().items.isEmpty());
        QVERIFY(!QFile::exists(m_dir->filePath("/config/autokeywords.json")));
    }

    void urlSafePathWithAndWithoutPadding()
    {
        QVERIFY(kEpsilonPath.toUtf8().toBase64().contains('/'));
        QCOMPARE(pick("1", "Epsilon", kEpsilonPath).code, 0);
        const QString padded =
            QString::fromLatin1(kEpsilonPath.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
        QVERIFY(padded.endsWith('='));
        QCOMPARE(callRoute("voiceSearch/checkedIconBox",
                           {{"checked", "0"}, {"name", "Epsilon"}, {"iconPath", padded}})
                     .code,
                 0);
        QVERIFY(saved().isEmpty());
    }

    void unpickWhatIsNotPicked()
    {
        QCOMPARE(pick("1", kAlpha, kAlphaPath).code, 0);
        const CefResult result = pick("false", "Nobody", "/nowhere");
        QCOMPARE(result.code, 0);
        QCOMPARE(arrayOf(result.data), picked({{kAlpha, kAlphaPath}}));
        QCOMPARE(countLines(takeLog(), "指令词未找到，删除失败 - keyword :Nobody"), 1);
    }

    void pickAllTwice()
    {
        QCOMPARE(pick("1", "Gamma", "/opt/gamma/run").code, 0);
        const QJsonArray all = picked({{kAlpha, kAlphaPath},
                                       {"Beta Tool", "/opt/beta/tool"},
                                       {"Delta", deltaPath()},
                                       {"Epsilon", kEpsilonPath},
                                       {"Gamma", "/opt/gamma/run"}});
        for (int round = 0; round < 2; ++round) {
            const CefResult result = callRoute("voiceSearch/detectedAppList");
            QCOMPARE(result.message, QStringLiteral("成功获取"));
            QCOMPARE(arrayOf(result.data), all);
            const QVector<KeywordVO> list = saved();
            QCOMPARE(list.size(), 5);
            for (int i = 1; i < list.size(); ++i)
                QVERIFY(list.at(i).id > list.at(i - 1).id);
        }
        const CefResult state = callRoute("voiceSearch/updateUIState");
        QCOMPARE(state.message, QStringLiteral("成功获取"));
        QCOMPARE(arrayOf(state.data), all);
    }

    void listThatCannotBeWritten_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QVariantMap>("params");
        QTest::newRow("pick") << "voiceSearch/checkedIconBox"
                              << QMap<QString, QVariant>{
                                     {"checked", "1"}, {"name", "Delta"}, {"iconPath", urlSafe(deltaPath())}};
        QTest::newRow("unpick") << "voiceSearch/checkedIconBox"
                                << QMap<QString, QVariant>{
                                       {"checked", "0"}, {"name", "Gamma"}, {"iconPath", ""}};
        QTest::newRow("pick all") << "voiceSearch/detectedAppList" << QMap<QString, QVariant>();
    }
    void listThatCannotBeWritten()
    {
        QFETCH(QString, route);
        QFETCH(QVariantMap, params);
        QCOMPARE(pick("1", "Gamma", "/opt/gamma/run").code, 0);
        QVERIFY(QDir(m_dir->filePath("/config")).removeRecursively());
        const CefResult result = callRoute(route, params);
        QCOMPARE(result.code, 1);
        QCOMPARE(result.message,
                 QStringLiteral("创建或写入文件失败, 请修改文件权限或者将程序安装到非系统盘!"));
        QCOMPARE(arrayOf(callRoute("voiceSearch/updateUIState").data), picked({{"Gamma", "/opt/gamma/run"}}));
    }
};

CORVANE_TEST_GUI_MAIN(tst_VoiceSearchApps)
#include "tst_voicesearchapps.moc"
