// The UI language packs against the loopback HTTP server playing the backend:
// md5 comparison, pack files, list updates and the web pages' local.js merge.
#include "AppDirScope.h"
#include "LogCollector.h"
#include "LoopbackHttpServer.h"
#include "TestMain.h"

#include "config/Configurations.h"
#include "logic/client/LanguageClient.h"
#include "qui/ui/LanguagePacks.h"
#include "qui/ui/LanguageWorker.h"
#include "qui/ui/QUIHelper.h"

#include "LangHelper.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

// Lets the scripted reply travel inside a QVariant, which a QtTest data column needs;
// listFailures_data() has such a column. The macro has to stand at global scope, outside the
// anonymous namespace.
Q_DECLARE_METATYPE(TestSupport::HttpScriptedReply)

using TestSupport::countLines;
using TestSupport::HttpRecordedRequest;
using TestSupport::HttpScriptedReply;
using TestSupport::takeLog;

namespace {

// Application lists and packs are asked for with GET, the H5 ones with POST. The server scripts
// its replies by these paths, and requestedCodes() picks out the recorded requests by them.
const QString kAppList = "/api/api-product/applicationLanguage/mainAppIdLanguages";
const QString kAppPack = "/api/api-product/internationalization/mainAppIdJson";
const QString kH5List = "/api/api-product/applicationLanguage/getLanguages";
const QString kH5Pack = "/api/api-product/internationalization/internationalizationJson";
// Logged first by the handler of an application pack's reply.
const QString kPackHandled = "requestAppLanguage return:";

// Wraps a payload the way the backend does. The code is separate from the HTTP status: a refused
// request in these cases still arrives as a normal JSON reply, only with a code such as "1" or
// "500" in place of "0".
QByteArray envelope(const QJsonValue& datas, const QString& code = "0", const QString& message = "ok")
{
    return QJsonDocument(QJsonObject{{"resp_code", code}, {"resp_msg", message}, {"datas", datas}}).toJson();
}

// One entry of a language list. Without a name it gets one made from the code, so "ko" becomes "ko
// name". The applicationId is there to be dropped: listKeepsNameAndOthers() expects a stored entry
// with exactly the other three keys.
QJsonObject language(const QString& code, const QString& md5, const QString& name = QString())
{
    return {{"languageCode", code},
            {"languageName", name.isEmpty() ? code + " name" : name},
            {"md5", md5},
            {"applicationId", "x"}};
}

// Two groups; "b" comes later and overrides "a"'s "same".
const QJsonObject kGroups{{"b", QJsonObject{{"same", "from b"}, {"only_b", "B"}}},
                          {"a", QJsonObject{{"same", "from a"}, {"only_a", "A"}}}};
// What kGroups becomes once its groups are merged into one level. QJsonObject hands out its keys
// sorted, so "a" is merged before "b" although "b" is written first above, and "same" ends as
// "from b".
const QJsonObject kFlat{{"same", "from b"}, {"only_a", "A"}, {"only_b", "B"}};

// Text that doesn't parse comes back as an empty object. Calling toArray() on that gives an empty
// array, so a broken list fails the size check before any element is read.
QJsonValue readJson(const QString& path)
{
    const QJsonDocument document = QJsonDocument::fromJson(TestSupport::readFile(path));
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// Builds a local.js to start from. The indented JSON already ends in a newline and one more is
// added, so the text ends in a closing brace and two newlines, the same ending localJsMerge()
// checks in the merged file.
QString script(const QJsonObject& languages)
{
    return "var __LOCAL__ =\n" + QString::fromUtf8(QJsonDocument(languages).toJson(QJsonDocument::Indented)) +
           "\n";
}

// The languages of a local.js, or an empty object when it holds none.
QJsonObject scriptLanguages(const QString& path)
{
    const QByteArray text = TestSupport::readFile(path);
    if (!text.startsWith("var __LOCAL__ =\n"))
        return {};
    // 16 is the length of the marker line with its newline: 4 for "var ", 9 for the name, 2 for "
    // =" and 1 for the line end. The rest must be JSON alone, as a trailing semicolon would make
    // the parse fail.
    return QJsonDocument::fromJson(text.mid(16)).object();
}

// Returns the codes asked for under one path, in the order the requests were recorded. Duplicates
// stay in, so a pack fetched twice shows up as a difference.
QStringList requestedCodes(const QList<HttpRecordedRequest>& requests, const QString& path)
{
    QStringList codes;
    for (const HttpRecordedRequest& request : requests) {
        if (request.path != path)
            continue;
        // The application requests carry the code in the query string, the H5 requests in a JSON
        // body, so the method tells where to look.
        if (request.method == "GET")
            codes << request.query.queryItemValue("languageCode");
        else
            codes << QJsonDocument::fromJson(request.body).object().value("languageCode").toString();
    }
    return codes;
}

} // namespace

// Each case runs the real request code against its own folder and its own server, then judges it
// by three traces: the requests the server recorded, the files written and the lines logged.
// Replies must be scripted before the request that needs them. Files are written some time after
// the reply is sent, so the cases wait for a log line or a file instead of reading at once.
class TestLanguagePacks : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::AppDirScope> appDir;
    // Held by pointer so that init() can build a new one for each case and cleanup() can destroy
    // it without ending the test object.
    std::unique_ptr<TestSupport::LoopbackHttpServer> server;

    // Handed to linesSoFar() at every count, so that repeated polling while a case waits still
    // counts from the start of the case. init() empties it.
    QStringList collected;

    // Lines with the text logged since the case began.
    int loggedCount(const QString& text) { return TestSupport::linesSoFar(collected, text); }
    bool wasLogged(const QString& text) { return loggedCount(text) > 0; }

    // An empty name gives the folder itself with its trailing slash, the form used for QDir and
    // for loadLangJson().
    QString languageFile(const QString& name) const { return appDir->filePath("/config/language/" + name); }
    QString deviceJs() const { return appDir->filePath("/assets/html/device/lang/local.js"); }
    QString commonJs() const { return appDir->filePath("/assets/html/common/lang/local.js"); }

    // Answers the list with `remote` and every pack with the two groups, runs
    // the application check and waits until the packs asked for are answered
    // and handled (their files are written in the reply's handler). Returns
    // how many pack replies were handled.
    int runAppCheck(const QJsonArray& remote, int expectedPacks)
    {
        // Both replies are in place before the request starts, since the list reply leads straight
        // on to the pack requests.
        server->setReply(kAppList, HttpScriptedReply::json(envelope(remote)));
        server->setReply(kAppPack, HttpScriptedReply::json(envelope(kGroups)));
        QUIHelper::requestAppLanguages();
        (void)QTest::qWaitFor([&] { return loggedCount(kPackHandled) >= expectedPacks; });
        QTest::qWait(150); // nothing further arrives
        // Counted after the extra wait, so a surplus pack raises the result above the expected
        // number and a timeout leaves it below. Callers compare it for equality and catch both.
        return loggedCount(kPackHandled);
    }

private slots:
    // Installed once for the whole run and at trace level, because the cases use log lines as
    // their signal that a handler has run, not only to check for errors.
    void initTestCase() { TestSupport::installLogCollector(QsLogging::TraceLevel); }
    // Sets up a case from nothing. The application folder comes first, then the server, and the
    // log is drained last so that lines from the setup or from the case before don't count.
    void init()
    {
        appDir = std::make_unique<TestSupport::AppDirScope>();
        server = std::make_unique<TestSupport::LoopbackHttpServer>();
        QVERIFY(server->listen());
        // Read after listen() has succeeded, since the address has to name the port the server
        // really got. From here on the language requests go to the loopback server.
        Configurations::instance().appServer = server->hostAndPort();
        // The packs in most cases are for other languages, so their arrival doesn't touch the
        // language in use. currentLanguageIsReloaded() sets its own.
        Configurations::instance().language = "zh";
        // Only the common folder is prepared. The device folder is left out because cases such as
        // h5RequestForms() expect the script write to create it, while a missing common folder has
        // to make the write fail.
        appDir->makeDir("/assets/html/common/lang");
        takeLog();
        collected.clear();
    }
    // QtTest also runs this after a failed case, so nothing is carried into the next one. The
    // server goes before the folder, the reverse of the order in init().
    void cleanup()
    {
        server.reset();
        appDir.reset();
    }

    void builtInApplicationList_data()
    {
        QTest::addColumn<QByteArray>("file");
        // A null array stands for a file that doesn't exist, while the next row's empty but
        // non-null array makes a file of zero bytes. The test tells them apart with isNull(),
        // where isEmpty() would treat both alike.
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("not JSON") << QByteArray("[{\"languageCode\":");
    }
    // Without a usable list file the application falls back on zh and en, both with an empty md5.
    // The first-run rows of md5DecidesWhatIsFetched_data() build on that md5.
    void builtInApplicationList()
    {
        QFETCH(QByteArray, file);
        if (!file.isNull()) {
            appDir->makeDir("/config/language");
            QVERIFY(TestSupport::writeFile(languageFile("app_languages.json"), file));
        }
        QCOMPARE(QUIHelper::appLanguagesJson(),
                 QStringLiteral("[{\"languageCode\": \"zh\",\"languageName\": \"中文\",\"md5\": \"\"},"
                                "{\"languageCode\": \"en\",\"languageName\": \"English\",\"md5\": \"\"}]"));
    }

    // Each row gives the stored list, the list the server offers and the codes that must be
    // fetched. A pack is fetched when its md5 differs from the stored one or when its code isn't
    // stored at all.
    void md5DecidesWhatIsFetched_data()
    {
        QTest::addColumn<QJsonArray>("local"); // empty: no list file
        QTest::addColumn<QJsonArray>("remote");
        QTest::addColumn<QStringList>("fetched");
        // With no file the built-in list applies. The empty md5 of zh and en equals the one
        // offered, so both are skipped, and ja is fetched because it isn't in that list.
        QTest::newRow("first run: zh and en stored with no md5")
            << QJsonArray() << QJsonArray{language("zh", ""), language("en", ""), language("ja", "j1")}
            << QStringList{"ja"};
        // The built-in zh has an empty md5, which differs from "z1", so the pack is fetched.
        QTest::newRow("first run: zh with an md5")
            << QJsonArray() << QJsonArray{language("zh", "z1")} << QStringList{"zh"};
        QTest::newRow("same md5 skipped, changed fetched")
            << QJsonArray{language("ja", "j1"), language("de", "d1")}
            << QJsonArray{language("ja", "j1"), language("de", "d2")} << QStringList{"de"};
        // The second ja entry would match "j2", but the comparison stops at the first, "j1", so
        // the pack is fetched.
        QTest::newRow("only the first local entry counts")
            << QJsonArray{language("ja", "j1"), language("ja", "j2")} << QJsonArray{language("ja", "j2")}
            << QStringList{"ja"};
        // Seven codes are offered and two pass. The refused ones would turn into odd file names or
        // into paths that lead out of the language folder.
        QTest::newRow("codes that are no language codes are refused")
            << QJsonArray{language("en", "e1")}
            << QJsonArray{language("../../evil", "x"), language("zh/../../x", "x"), language("", "x"),
                          language("e", "x"),          language("en;rm", "x"),      language("zh-TW", "t1"),
                          language("pt_BR", "p1")}
            << QStringList{"zh-TW", "pt_BR"};
    }
    // Checks three things for each row: how many packs were handled, which codes were asked for
    // and which files exist afterwards.
    void md5DecidesWhatIsFetched()
    {
        QFETCH(QJsonArray, local);
        QFETCH(QJsonArray, remote);
        QFETCH(QStringList, fetched);
        if (!local.isEmpty()) {
            appDir->makeDir("/config/language");
            QVERIFY(
                TestSupport::writeFile(languageFile("app_languages.json"), QJsonDocument(local).toJson()));
        }
        QCOMPARE(runAppCheck(remote, fetched.size()), fetched.size());
        // Both sides are sorted because the order of the requests isn't part of what is tested.
        QStringList requested = requestedCodes(server->requests(), kAppPack);
        requested.sort();
        fetched.sort();
        QCOMPARE(requested, fetched);
        const QStringList written = QDir(languageFile("")).entryList({"*.json"}, QDir::Files);
        // The pack file is named after the code exactly as it was sent, so "zh-TW" is expected in
        // zh-TW.json.
        for (const QString& code : fetched)
            QVERIFY2(written.contains(code + ".json"), qPrintable(code));
        QCOMPARE(written.size(), fetched.size() + 1);                 // and the list
        QVERIFY(QDir(appDir->path()).entryList().contains("config")); // nothing landed elsewhere
        // This is where "../../evil" would end up: two levels above config/language is the
        // application folder itself.
        QVERIFY(!QFile::exists(appDir->filePath("/evil.json")));
    }

    // The first pack ever stored creates its own file and the list. The new list holds only ja;
    // the built-in zh and en entries aren't copied into it.
    void packFileAndNewList()
    {
        QCOMPARE(runAppCheck(QJsonArray{language("ja", "j1", "日本語")}, 1), 1);
        QCOMPARE(readJson(languageFile("ja.json")).toObject(), kFlat);
        // Pack files are written indented, so the raw text is checked as well as the parsed
        // content.
        QVERIFY(TestSupport::readFile(languageFile("ja.json")).contains("\n    \"only_a\": \"A\""));
        // A list that did not exist: one line, one element.
        QCOMPARE(TestSupport::readFile(languageFile("app_languages.json")),
                 QByteArray("[{\"languageCode\": \"ja\",\"languageName\": \"日本語\",\"md5\": \"j1\"}]"));
    }

    // An update changes the md5 in place and leaves the stored name alone: ja stays first, goes
    // from "j1" to "j2" and is still "old name". The entry for en stays although the server no
    // longer lists it, and ko is added at the end.
    void listKeepsNameAndOthers()
    {
        appDir->makeDir("/config/language");
        QVERIFY(TestSupport::writeFile(
            languageFile("app_languages.json"),
            QJsonDocument(QJsonArray{language("ja", "j1", "old name"), language("en", "e1")}).toJson()));
        QCOMPARE(runAppCheck(QJsonArray{language("ja", "j2", "new name"), language("ko", "k1")}, 2), 2);
        const QJsonArray list = readJson(languageFile("app_languages.json")).toArray();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(0).toObject().value("md5").toString(), QStringLiteral("j2"));
        QCOMPARE(list.at(0).toObject().value("languageName").toString(), QStringLiteral("old name"));
        QCOMPARE(list.at(1).toObject().value("md5").toString(), QStringLiteral("e1"));
        QCOMPARE(list.at(2).toObject(),
                 (QJsonObject{{"languageCode", "ko"}, {"languageName", "ko name"}, {"md5", "k1"}}));
        // A list that already existed is written back indented, unlike the single line a new list
        // starts with.
        QVERIFY(TestSupport::readFile(languageFile("app_languages.json")).startsWith("[\n    {\n        \""));
        // Two packs were stored but only ko had no entry, so the message appears once.
        QCOMPARE(loggedCount("not found, new a record"), 1);
    }

    // Three pack replies that carry no texts to store. The first is a success whose only group is
    // empty, so no error message is expected for it; the other two must be logged as failures.
    void packsThatChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("logged");
        QTest::newRow("no keys") << envelope(QJsonObject{{"a", QJsonObject()}}) << "";
        QTest::newRow("failed reply")
            << envelope(kGroups, "1", "no such pack") << "requestAppLanguage failed:";
        QTest::newRow("not JSON") << QByteArray("<html>") << "requestAppLanguage failed:";
    }
    void packsThatChangeNothing()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, logged);
        server->setReply(kAppList, HttpScriptedReply::json(envelope(QJsonArray{language("ja", "j1")})));
        server->setReply(kAppPack, HttpScriptedReply::json(reply));
        QUIHelper::requestAppLanguages();
        // One request for the list and one for the pack of ja.
        QVERIFY(server->waitForRequests(2));
        // The handler has run: what it would have written is there by now.
        QTRY_COMPARE(loggedCount(kPackHandled), 1);
        QVERIFY(!QFile::exists(languageFile("ja.json")));
        // With no entry written, the md5 of ja stays unknown and the next check asks for the pack
        // again.
        QVERIFY(!QFile::exists(languageFile("app_languages.json")));
        if (!logged.isEmpty())
            QVERIFY(wasLogged(logged));
    }

    // A reply that arrives but carries a failure code is logged as "failed:", while a dropped
    // connection and an HTTP error status are both logged as "error:".
    void listFailures_data()
    {
        QTest::addColumn<HttpScriptedReply>("reply");
        QTest::addColumn<QString>("logged");
        QTest::newRow("failed reply") << HttpScriptedReply::json(envelope(QJsonArray(), "500", "down"))
                                      << "requestAppLanguageList failed:";
        HttpScriptedReply dropped;
        dropped.dropConnection = true;
        QTest::newRow("transport") << dropped << "requestAppLanguageList error:";
        QTest::newRow("HTTP error") << HttpScriptedReply::text("gone", 404)
                                    << "requestAppLanguageList error:";
    }
    void listFailures()
    {
        QFETCH(HttpScriptedReply, reply);
        QFETCH(QString, logged);
        server->setReply(kAppList, reply);
        QUIHelper::requestAppLanguages();
        QVERIFY(server->waitForRequests(1));
        QTRY_VERIFY(wasLogged(logged));
        // Gives a pack request sent by mistake time to reach the server. Without the pause the
        // check below could pass simply because it ran too early.
        QTest::qWait(100);
        QVERIFY(requestedCodes(server->requests(), kAppPack).isEmpty());
    }

    // When the pack that arrives is for the language in use, its texts take effect at once:
    // "only_b" answers "B" although the case never loads the file itself. The texts LangHelper
    // holds aren't tied to the temporary folder, so the case ends by loading another name over
    // them.
    void currentLanguageIsReloaded()
    {
        Configurations::instance().language = "ja";
        QCOMPARE(runAppCheck(QJsonArray{language("ja", "j1")}, 1), 1);
        QCOMPARE(LangHelper::getUIString("only_b", "default"), QStringLiteral("B"));
        LangHelper::loadLangJson(languageFile(""), "none");
    }

    // The write doesn't create missing folders. It logs the failed open and returns false, and it
    // returns false for a pack without texts too.
    void unwritablePackReportsFalse()
    {
        QVERIFY(!QUIHelper::writeLanguageFile("ja", kFlat, appDir->filePath("/missing/dir/ja.json")));
        QVERIFY(wasLogged("Failed to open file "));
        QVERIFY(!QUIHelper::writeLanguageFile("ja", QJsonObject(), languageFile("ja.json")));
    }

    // A device is described in one of two ways. Without a uuid the body carries vid and pid as
    // lowercase hex strings and type "0"; with one, the uuid takes their place and the type is
    // "1". The model stays a JSON number in both.
    void h5RequestForms_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QJsonObject>("listBody");
        QTest::newRow("HID") << QString()
                             << QJsonObject{{"vid", "0x66"},
                                            {"pid", "0x1f"},
                                            {"model", 12},
                                            {"appId", "Quillet-H5-Mornwick-Destop"},
                                            {"type", "0"}};
        QTest::newRow("BLE") << "0000fee0-0000-1000-8000-00805f9b34fb"
                             << QJsonObject{{"uuid", "0000fee0-0000-1000-8000-00805f9b34fb"},
                                            {"model", 12},
                                            {"appId", "Quillet-H5-Mornwick-Destop"},
                                            {"type", "1"}};
    }
    void h5RequestForms()
    {
        QFETCH(QString, uuid);
        QFETCH(QJsonObject, listBody);
        server->setReply(kH5List, HttpScriptedReply::json(envelope(QJsonArray{language("de", "d1")})));
        server->setReply(kH5Pack, HttpScriptedReply::json(envelope(kGroups)));
        // The same vid and pid are passed in both rows. In the BLE row they must not appear in the
        // body, and comparing whole objects catches them if they do.
        QUIHelper::requestH5Languages(0x66, 0x1F, 12, uuid);
        QVERIFY(server->waitForRequests(2));
        const QList<HttpRecordedRequest> requests = server->requests();
        QCOMPARE(requests.at(0).method, QByteArray("POST"));
        QCOMPARE(QJsonDocument::fromJson(requests.at(0).body).object(), listBody);
        // The pack request repeats the whole body of the list request and adds the language code.
        QJsonObject packBody = listBody;
        packBody.insert("languageCode", "de");
        QCOMPARE(requests.at(1).path, kH5Pack);
        QCOMPARE(QJsonDocument::fromJson(requests.at(1).body).object(), packBody);
        QTRY_COMPARE(scriptLanguages(deviceJs()), (QJsonObject{{"de", kFlat}}));
    }

    // Bad codes are dropped before any request is made for them. Three entries are offered, so the
    // server sees two requests in all: the list and the pack for de.
    void h5RefusesBadCodes()
    {
        server->setReply(kH5List, HttpScriptedReply::json(envelope(QJsonArray{
                                      language("<script>", "x"), language("de", "d1"), language("", "y")})));
        server->setReply(kH5Pack, HttpScriptedReply::json(envelope(kGroups)));
        QUIHelper::requestH5Languages(1, 2, 3, QString());
        QVERIFY(server->waitForRequests(2));
        QTRY_COMPARE(scriptLanguages(deviceJs()), (QJsonObject{{"de", kFlat}}));
        QCOMPARE(requestedCodes(server->requests(), kH5Pack), QStringList{"de"});
        QVERIFY(wasLogged("language code refused:"));
    }

    // Both application requests name the application in the query string, and the pack request
    // adds the language code to it.
    void appRequestsCarryTheAppId()
    {
        QCOMPARE(runAppCheck(QJsonArray{language("ja", "j1")}, 1), 1);
        const QList<HttpRecordedRequest> requests = server->requests();
        QCOMPARE(requests.at(0).query.queryItemValue("appId"), LanguageClient::appId);
        QCOMPARE(requests.at(1).query.queryItemValue("appId"), LanguageClient::appId);
        QCOMPARE(requests.at(1).query.queryItemValue("languageCode"), QStringLiteral("ja"));
    }

    // Both scripts merge the new language; the h5 list gets its entry.
    void localJsMerge()
    {
        appDir->makeDir("/assets/html/device/lang");
        // The two scripts start with different languages, en alone and en with ja, so a mix-up
        // between them would show in the results.
        QVERIFY(TestSupport::writeFile(deviceJs(), script({{"en", QJsonObject{{"k", "v"}}}}).toUtf8()));
        QVERIFY(TestSupport::writeFile(
            commonJs(),
            script({{"en", QJsonObject{{"k", "v"}}}, {"ja", QJsonObject{{"k", "ja"}}}}).toUtf8()));
        server->setReply(kH5List,
                         HttpScriptedReply::json(envelope(QJsonArray{language("de", "d1", "Deutsch")})));
        server->setReply(kH5Pack, HttpScriptedReply::json(envelope(kGroups)));
        QUIHelper::requestH5Languages(1, 2, 3, QString());
        // The list entry is written only after both scripts have been stored, as
        // missingCommonFolderFailsTheWrite() shows, so once this file exists the scripts can be
        // read without further waiting.
        QTRY_VERIFY(QFile::exists(languageFile("h5_languages.json")));
        QCOMPARE(scriptLanguages(deviceJs()), (QJsonObject{{"en", QJsonObject{{"k", "v"}}}, {"de", kFlat}}));
        QCOMPARE(
            scriptLanguages(commonJs()),
            (QJsonObject{{"en", QJsonObject{{"k", "v"}}}, {"ja", QJsonObject{{"k", "ja"}}}, {"de", kFlat}}));
        QVERIFY(TestSupport::readFile(commonJs()).endsWith("}\n\n"));
        QCOMPARE(TestSupport::readFile(languageFile("h5_languages.json")),
                 QByteArray("[{\"languageCode\": \"de\",\"languageName\": \"Deutsch\",\"md5\": \"d1\"}]"));

        // The stored md5 is not fetched again.
        server->clear();
        QUIHelper::requestH5Languages(1, 2, 3, QString());
        QVERIFY(server->waitForRequests(1));
        QTest::qWait(150);
        // Counted from the clear() above: the list is asked for again, and "d1" now matches the
        // stored md5, so no pack request follows.
        QCOMPARE(server->requestCount(), 1);
    }

    // A script without usable content is replaced by one with the new language
    // alone; the other script keeps its languages.
    void brokenScriptCostsTheOtherNothing_data()
    {
        QTest::addColumn<QByteArray>("broken");
        QTest::addColumn<QString>("logged");
        // The logged text tells the two kinds of damage apart: no marker found, or a marker
        // followed by something that can't be used. An array is valid JSON but counts as unusable,
        // because the languages have to be the keys of an object.
        QTest::newRow("no marker") << QByteArray("window.x = {};\n") << "未找到有效的JSON内容";
        QTest::newRow("marker, broken JSON") << QByteArray("var __LOCAL__ =\n{\"en\": {") << "解析JSON失败.";
        QTest::newRow("marker, an array") << QByteArray("var __LOCAL__ =\n[1, 2]\n") << "解析JSON失败.";
    }
    void brokenScriptCostsTheOtherNothing()
    {
        QFETCH(QByteArray, broken);
        QFETCH(QString, logged);
        appDir->makeDir("/assets/html/device/lang");
        QVERIFY(TestSupport::writeFile(deviceJs(), broken));
        const QJsonObject others{{"en", QJsonObject{{"k", "v"}}}, {"ja", QJsonObject{{"k", "ja"}}}};
        QVERIFY(TestSupport::writeFile(commonJs(), script(others).toUtf8()));
        // Called directly with both paths, without server or queue. It returns true although one
        // script was unusable, since replacing that script counts as a successful write.
        QVERIFY(LanguageWorker::writeLocalJs("de", kFlat, {deviceJs(), commonJs()}));
        QCOMPARE(scriptLanguages(deviceJs()), (QJsonObject{{"de", kFlat}}));
        QJsonObject merged = others;
        merged.insert("de", kFlat);
        QCOMPARE(scriptLanguages(commonJs()), merged);
        QVERIFY(wasLogged(logged));
    }

    // The device script is written and keeps the new language even though the common one can't be
    // opened. The write as a whole still counts as failed, so no md5 is recorded.
    void missingCommonFolderFailsTheWrite()
    {
        // Takes away the folder init() made, because the write creates the device folder but not
        // this one.
        QVERIFY(QDir(appDir->filePath("/assets/html/common")).removeRecursively());
        server->setReply(kH5List, HttpScriptedReply::json(envelope(QJsonArray{language("de", "d1")})));
        server->setReply(kH5Pack, HttpScriptedReply::json(envelope(kGroups)));
        QUIHelper::requestH5Languages(1, 2, 3, QString());
        QTRY_COMPARE(scriptLanguages(deviceJs()), (QJsonObject{{"de", kFlat}}));
        QTRY_VERIFY(wasLogged("Failed to open file " + commonJs()));
        QVERIFY(!QFile::exists(commonJs()));
        // Not recorded, so it is fetched again next time.
        QVERIFY(!QFile::exists(languageFile("h5_languages.json")));
    }

    // A pack without texts is refused before either script is touched, so neither file comes into
    // being.
    void emptyPackWritesNothing()
    {
        QVERIFY(!LanguageWorker::writeLocalJs("de", QJsonObject(), {deviceJs(), commonJs()}));
        QVERIFY(!QFile::exists(deviceJs()));
        QVERIFY(!QFile::exists(commonJs()));
    }

    // One pass stores every queued pack, past a failed reply.
    void failedReplyGoesOnWithTheNext()
    {
        appDir->makeDir("/config/language");
        LanguageWorker worker;
        // Each entry holds code, name, md5 and the raw reply, so the queue can be filled without a
        // server. The four replies are a refusal, a good pack, a success without texts and another
        // good pack.
        worker.append(PackRequest{"fr", "Français", "f1", envelope(kGroups, "1", "refused")});
        worker.append(PackRequest{"de", "Deutsch", "d1", envelope(kGroups)});
        worker.append(PackRequest{"es", "Español", "s1", envelope(QJsonObject())});
        worker.append(PackRequest{"it", "Italiano", "i1", envelope(kGroups)});
        // Runs the slot in the worker's own thread and returns when it is done, so the checks
        // below need no waiting. This kind of call deadlocks if the receiver lives in the calling
        // thread, so the worker has to live in another one.
        QVERIFY(QMetaObject::invokeMethod(&worker, "processQueue", Qt::BlockingQueuedConnection));
        // The refused and the empty reply are taken off the queue as well; neither is kept for
        // another try.
        QCOMPARE(worker.queued(), 0);
        QCOMPARE(scriptLanguages(deviceJs()), (QJsonObject{{"de", kFlat}, {"it", kFlat}}));
        // Only de and it are recorded, in the order they were queued. fr and es get no entry, so
        // their md5 stays unknown.
        const QJsonArray list = readJson(languageFile("h5_languages.json")).toArray();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).toObject().value("languageCode").toString(), QStringLiteral("de"));
        QCOMPARE(list.at(1).toObject().value("languageCode").toString(), QStringLiteral("it"));
        QVERIFY(wasLogged("requestLanguage failed:"));
    }

    void h5ListFailureIsLogged()
    {
        server->setReply(kH5List, HttpScriptedReply::json(envelope(QJsonArray(), "2", "unknown model")));
        QUIHelper::requestH5Languages(1, 2, 3, QString());
        QVERIFY(server->waitForRequests(1));
        QTRY_VERIFY(wasLogged("requestLanguageList failed:"));
        // Leaves time for a pack request that shouldn't come, so the count of one below means
        // something.
        QTest::qWait(100);
        QCOMPARE(server->requestCount(), 1);
    }

    // The accepted shapes start with a short run of letters, optionally followed by parts joined
    // with a dash or an underscore; a later part may be digits, as in "es_419". Separators of
    // folders, blanks and empty parts are refused, which matters because the code becomes a file
    // name.
    void languageCodeShapes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("zh") << "zh" << true;
        QTest::newRow("kor") << "kor" << true;
        QTest::newRow("zh-TW") << "zh-TW" << true;
        QTest::newRow("zh-Hant-TW") << "zh-Hant-TW" << true;
        QTest::newRow("es_419") << "es_419" << true;
        QTest::newRow("one letter") << "e" << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("slash") << "en/x" << false;
        QTest::newRow("backslash") << "en\\x" << false;
        QTest::newRow("trailing dash") << "en-" << false;
        QTest::newRow("digits first") << "12" << false;
        QTest::newRow("blank") << " en" << false;
        QTest::newRow("too long") << "abcdefghi" << false;
    }
    void languageCodeShapes()
    {
        QFETCH(QString, code);
        QFETCH(bool, accepted);
        QCOMPARE(LanguagePacks::isLanguageCode(code), accepted);
    }
};

CORVANE_TEST_MAIN_APP(QApplication, TestLanguagePacks)
#include "tst_languagepacks.moc"
