/*
 * Checks an exception type that travels through QtConcurrent, a JSON helper that also accepts
 * documents wrapped in a string, a UI text table loaded from language packs, and a function that
 * runs work in a thread of its own. The language cases share one temporary folder, and both its
 * files and the loaded table outlive a case, so each case that loads packs first writes or removes
 * those it depends on. Qt warnings are caught through a message handler that a scope object
 * installs and restores. The thread cases wait with QTRY macros, which keep this thread's event
 * loop running so that finished thread objects can be deleted.
 */
#include "CommException.h"
#include "CommJsonHelper.h"
#include "LangHelper.h"
#include "LogCollector.h"
#include "QsLog.h"
#include "QsLogDest.h"
#include "TestMain.h"
#include "TestSupport.h"
#include "Util.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <type_traits>

using QuilletComm::JsonHelper;
using QuilletComm::VectorWithDestructor;

namespace {

// Framework warnings (qWarning) seen while a capture lives.
QStringList g_warnings;
// A single slot: a second capture inside the first would overwrite it, and the original handler
// would never come back. Captures must not be nested.
QtMessageHandler g_previousHandler = nullptr;
// Replaces the previous handler without forwarding to it, so messages of other types vanish while
// a capture lives. Qt calls it in the thread that logs and the list has no lock, so only the
// test's own thread should warn meanwhile.
void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type == QtWarningMsg)
        g_warnings << msg;
}
struct WarningCapture
{
    WarningCapture()
    {
        g_warnings.clear();
        g_previousHandler = qInstallMessageHandler(captureWarnings);
    }
    // Restores the handler even when a failed check returns early. The collected warnings are
    // kept, so a test reads them after the scope has closed.
    ~WarningCapture() { qInstallMessageHandler(g_previousHandler); }
};

// Maps a null document to empty bytes, which lets a data row express "no document" as an empty
// expectation; an empty object would still give "{}".
QByteArray compact(const QJsonDocument& doc)
{
    return doc.isNull() ? QByteArray() : doc.toJson(QJsonDocument::Compact);
}

} // namespace

// Its three properties come on top of the objectName inherited from QObject, which gives fillJson
// one property that must stay out of the result.
class Item : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count MEMBER count)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(bool flag MEMBER flag)
public:
    int count = 0;
    QString title;
    bool flag = false;
};

// The thread deletes itself: a caller only ever holds a guarded pointer.
static_assert(std::is_same<decltype(Util::runInThread(nullptr)), QPointer<QThread>>::value,
              "runInThread hands out a pointer that turns null when the thread object goes");

class TestTool : public QObject
{
    Q_OBJECT

private:
    TestSupport::TempAppDir m_app;
    // Ends with a slash, since pack names are appended to it directly.
    QString m_langDir;

    void writePack(const QString& name, const QByteArray& bytes)
    {
        // A failure marks the test as failed but returns only from this helper; the calling test
        // goes on.
        QVERIFY(TestSupport::writeFile(m_langDir + name, bytes));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.isValid());
        m_langDir = m_app.filePath("/config/language/");
        QVERIFY(QDir().mkpath(m_langDir));
    }

    // ---- CommException

    void exceptionCrossesQtConcurrent_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("loader text") << QStringLiteral("QPluginLoader instance() is NULL");
        QTest::newRow("non-ASCII") << QStringLiteral("Fail to qobject_cast:插件 ü");
    }
    void exceptionCrossesQtConcurrent()
    {
        QFETCH(QString, message);
        // The message is captured by value because the lambda runs on a pool thread. QtConcurrent
        // keeps a clone of a thrown QException and raises it again in waitForFinished, so catching
        // the concrete type below needs both clone and raise to preserve it.
        QFuture<void> future = QtConcurrent::run([message]() { throw CommException(message); });
        try {
            future.waitForFinished();
            QFAIL("no exception arrived");
        } catch (const CommException& e) {
            QCOMPARE(e.message(), message);
            QCOMPARE(QByteArray(e.what()), message.toUtf8());
        }
    }

    void exceptionCloneRaiseAndWhat()
    {
        const QString message = QStringLiteral("打开失败: ä\u20ac");
        std::unique_ptr<QException> copy;
        {
            CommException original(message);
            // The caller owns what clone returns. The inner scope then destroys the original
            // before the copy is read.
            copy.reset(original.clone());
        }
        // The clone owns its own bytes: the original is gone.
        QCOMPARE(QByteArray(copy->what()), message.toUtf8());
        try {
            // Called through the base pointer: raise has to throw the derived type, or the handler
            // below would not match.
            copy->raise();
            QFAIL("raise did not throw");
        } catch (const CommException& e) {
            QCOMPARE(e.message(), message);
        }

        CommException moved(CommException(QStringLiteral("x")));
        // The assignment has to replace the bytes behind what() along with the message, otherwise
        // the old "x" would still be returned.
        moved = CommException(message);
        QCOMPARE(QByteArray(moved.what()), message.toUtf8());
    }

    // ---- library JsonHelper

    void parse_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected"); // compact form; empty for a null document
        QTest::addColumn<bool>("warns");

        // The whole document arrives as one JSON string. One level of escaping is removed and the
        // content is parsed again.
        QTest::newRow("escaped document")
            << QByteArray("\"{\\\"k\\\":\\\"v\\\"}\"") << QByteArray("{\"k\":\"v\"}") << false;
        QTest::newRow("ordinary document")
            << QByteArray("{ \"n\": 1, \"k\": \"v\" }") << QByteArray("{\"k\":\"v\",\"n\":1}") << false;
        // The text starts with a brace, so it is parsed as it stands; stripping its backslashes
        // first would end the value at the inner quote.
        QTest::newRow("escaped quote inside a value")
            << QByteArray("{\"k\":\"say \\\"hi\\\"\"}") << QByteArray("{\"k\":\"say \\\"hi\\\"\"}") << false;
        QTest::newRow("escaped backslash inside a value")
            << QByteArray("{\"p\":\"C:\\\\dir\"}") << QByteArray("{\"p\":\"C:\\\\dir\"}") << false;
        // Four backslashes in the input become two when the outer string is unwrapped, and those
        // two stand for the single one in the value.
        QTest::newRow("escaped document holding a backslash")
            << QByteArray("\"{\\\"p\\\":\\\"a\\\\\\\\b\\\"}\"") << QByteArray("{\"p\":\"a\\\\b\"}") << false;
        // Strictly read, the second backslash is the escaped one and the quote then ends the
        // string, so this is not valid JSON; the helper is expected to accept it all the same.
        QTest::newRow("doubled backslash before quote")
            << QByteArray("\"{\\\\\"k\\\\\":1}\"") << QByteArray("{\"k\":1}") << false;
        QTest::newRow("array") << QByteArray("[1,\"x\"]") << QByteArray("[1,\"x\"]") << false;
        // The length is given because the constructor would otherwise stop at the zero byte: 7
        // characters of document, the zero and 8 of "trailing" make 16.
        QTest::newRow("zero byte ends the text")
            << QByteArray("{\"k\":1}\0trailing", 16) << QByteArray("{\"k\":1}") << false;
        // Empty input gives a null document silently, while the lone quote in the next row also
        // gives none but warns.
        QTest::newRow("empty") << QByteArray() << QByteArray() << false;
        QTest::newRow("one double quote") << QByteArray("\"") << QByteArray() << true;
        // Unwrapping leaves abc, which is not a document, so the result is null and a warning is
        // due.
        QTest::newRow("quoted plain text") << QByteArray("\"abc\"") << QByteArray() << true;
        QTest::newRow("garbage") << QByteArray("not json") << QByteArray() << true;
    }
    void parse()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QFETCH(bool, warns);

        QJsonDocument fromBytes;
        QJsonDocument fromText;
        {
            // Covers both overloads, which is why a bad input is expected to give exactly two
            // warnings, one for each call.
            WarningCapture capture;
            fromBytes = JsonHelper::Get()->Parse(input);
            fromText = JsonHelper::Get()->Parse(QString::fromUtf8(input));
        }
        QCOMPARE(compact(fromBytes), expected);
        QCOMPARE(compact(fromText), expected);
        QCOMPARE(fromBytes.isNull(), expected.isEmpty());
        if (warns) {
            QCOMPARE(g_warnings.size(), 2);
            QVERIFY2(g_warnings.first().startsWith("JsonHelper::Parse Error:"),
                     qPrintable(g_warnings.first()));
        } else {
            QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
        }
    }

    void getJsonLists_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QByteArray>("expected");
        // Keys and values are paired by index up to the end of the shorter list, so c has no
        // partner here and is left out.
        QTest::newRow("surplus keys ignored")
            << QStringList{"a", "b", "c"} << QStringList{"1", "2"} << QByteArray("{\"a\":\"1\",\"b\":\"2\"}");
        QTest::newRow("surplus values ignored")
            << QStringList{"a"} << QStringList{"1", "2"} << QByteArray("{\"a\":\"1\"}");
        QTest::newRow("later duplicate wins")
            << QStringList{"a", "a"} << QStringList{"1", "2"} << QByteArray("{\"a\":\"2\"}");
        // QJsonObject orders its keys, so m comes before z although it was given second; each key
        // keeps its own value.
        QTest::newRow("keys come out sorted")
            << QStringList{"z", "m"} << QStringList{"1", "2"} << QByteArray("{\"m\":\"2\",\"z\":\"1\"}");
        QTest::newRow("empty") << QStringList() << QStringList() << QByteArray("{}");
    }
    void getJsonLists()
    {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, values);
        QFETCH(QByteArray, expected);
        QCOMPARE(JsonHelper::Get()->GetJson(keys, values), expected);
    }

    void getJsonPairsAndArray()
    {
        JsonHelper* json = JsonHelper::Get();
        // The quote inside the value is escaped, while the Chinese character is written as plain
        // UTF-8 and not as an escape sequence.
        QCOMPARE(json->GetJson(QStringLiteral("k"), QStringLiteral("中\"v")),
                 QString("{\"k\":\"中\\\"v\"}").toUtf8());
        QCOMPARE(json->GetJson("b", "2", "a", "1"), QByteArray("{\"a\":\"1\",\"b\":\"2\"}"));
        QCOMPARE(json->GetJson("k", "x", "k", "y"), QByteArray("{\"k\":\"y\"}"));
        QCOMPARE(json->GetJson(QJsonArray{1, "x", QJsonObject{{"a", true}}}),
                 QByteArray("[1,\"x\",{\"a\":true}]"));
    }

    void fillJson()
    {
        Item item;
        // Set on purpose: it is a property too, but an inherited one, and the comparison below
        // fails if it shows up.
        item.setObjectName("not written");
        item.count = 3;
        item.title = QStringLiteral("标题");
        item.flag = true;

        // Starts filled, to show that a matching key is overwritten and an unrelated one is kept.
        QJsonObject json{{"title", "old"}, {"keep", 1}};
        JsonHelper::Get()->FillJson(&item, json);
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE(json,
                 (QJsonObject{{"count", 3}, {"title", QStringLiteral("标题")}, {"flag", true}, {"keep", 1}}));

        auto items = QSharedPointer<VectorWithDestructor<QObject*>>::create();
        // QPointer turns null when its object is deleted, so the test can see the deletion without
        // touching a dead object.
        QPointer<Item> first = new Item;
        QPointer<Item> second = new Item;
        first->count = 1;
        second->count = 2;
        items->append(first);
        items->append(second);
        // The one element already present shows that FillJson appends: the two items end up at
        // index 1 and 2.
        QJsonArray array{QStringLiteral("kept")};
        JsonHelper::Get()->FillJson(items, array);
        QCOMPARE(array.size(), 3);
        QCOMPARE(array.at(1).toObject().value("count").toInt(), 1);
        QCOMPARE(array.at(2).toObject().value("count").toInt(), 2);
        QVERIFY(!array.at(1).toObject().contains("objectName"));

        // This is the last reference to the vector unless FillJson kept one. Destroying the vector
        // deletes the objects in it, as the next check confirms.
        items.reset();
        QVERIFY(first.isNull() && second.isNull());
    }

    // ---- LangHelper

    void langFallsBackToEnglish()
    {
        writePack("en.json", "{\"qd\":\"OK\"}");
        writePack("zh.json", "{\"qd\":\"确定\"}");
        LangHelper::loadLangJson(m_langDir, "zh");
        QCOMPARE(LangHelper::getUIString("qd", "默认"), QStringLiteral("确定"));
        // There is no jp pack in the folder, so en.json is read instead and replaces the Chinese
        // table.
        LangHelper::loadLangJson(m_langDir, "jp");
        QCOMPARE(LangHelper::getUIString("qd", "默认"), QStringLiteral("OK"));
        // Keys are case-sensitive, and a key that is not found returns the caller's default.
        QCOMPARE(LangHelper::getUIString("QD", "默认"), QStringLiteral("默认"));
        QCOMPARE(LangHelper::getUIString("missing", "默认"), QStringLiteral("默认"));
    }

    // The defaults are the Chinese texts: a Chinese UI without its own pack
    // keeps them rather than taking the English pack.
    void langChineseWithoutItsPackKeepsTheDefaults()
    {
        // An earlier case may have left this pack in the shared folder.
        QFile::remove(m_langDir + "zh.json");
        writePack("en.json", "{\"qd\":\"OK\"}");
        // Fills the table with the English text first, so the zh load has to empty it; a load that
        // did nothing would still return OK.
        LangHelper::loadLangJson(m_langDir, "en");
        QCOMPARE(LangHelper::getUIString("qd", "确定"), QStringLiteral("OK"));
        LangHelper::loadLangJson(m_langDir, "zh");
        QCOMPARE(LangHelper::getUIString("qd", "确定"), QStringLiteral("确定"));
        // Any other language without a pack does take the English one; the exception is for
        // Chinese alone.
        LangHelper::loadLangJson(m_langDir, "kor");
        QCOMPARE(LangHelper::getUIString("qd", "确定"), QStringLiteral("OK"));
    }

    void langPackContents_data()
    {
        QTest::addColumn<QByteArray>("pack");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("array top level gives an empty table") << QByteArray("[{\"k\":\"v\"}]") << "k"
                                                              << "default";
        // Unlike a file that cannot be opened, one that opens but does not parse still replaces
        // the table, so the earlier text is gone.
        QTest::newRow("broken file gives an empty table") << QByteArray("{\"k\":") << "k"
                                                          << "default";
        // The key exists, so the default does not apply; a number simply has no string form here
        // and reads as empty.
        QTest::newRow("number value gives an empty text") << QByteArray("{\"k\":5}") << "k"
                                                          << "";
        QTest::newRow("escaped quotes inside a value")
            << QByteArray("{\"k\":\"say \\\"hi\\\"\",\"p\":\"C:\\\\x\"}") << "k"
            << "say \"hi\"";
        QTest::newRow("escaped backslash inside a value")
            << QByteArray("{\"k\":\"say \\\"hi\\\"\",\"p\":\"C:\\\\x\"}") << "p"
            << "C:\\x";
        QTest::newRow("pack delivered as an escaped string") << QByteArray("\"{\\\"k\\\":\\\"v\\\"}\"") << "k"
                                                             << "v";
        QTest::newRow("nested keys are not looked into") << QByteArray("{\"a\":{\"k\":\"v\"}}") << "a.k"
                                                         << "default";
    }
    void langPackContents()
    {
        QFETCH(QByteArray, pack);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // A known table is loaded first. If the pack under test left it in place, the key k would
        // still return "previous" and the row would fail.
        writePack("en.json", "{\"k\":\"previous\"}");
        LangHelper::loadLangJson(m_langDir, "en");
        QCOMPARE(LangHelper::getUIString("k", "default"), QStringLiteral("previous"));

        writePack("xx.json", pack);
        {
            // Keeps the warnings expected from broken packs out of the test output; they are not
            // checked here.
            WarningCapture quiet;
            LangHelper::loadLangJson(m_langDir, "xx");
        }
        QCOMPARE(LangHelper::getUIString(key, "default"), expected);
    }

    void langMissingFileKeepsTable()
    {
        writePack("en.json", "{\"k\":\"kept\"}");
        LangHelper::loadLangJson(m_langDir, "en");

        // A folder with neither fr.json nor en.json, so the fallback fails as well and the table
        // loaded before has to stay.
        TestSupport::TempAppDir empty;
        const QString folder = empty.path() + "/";
        TestSupport::installLogCollector();
        LangHelper::loadLangJson(folder, "fr");
        const QStringList logLines = TestSupport::takeLog();

        QCOMPARE(LangHelper::getUIString("k", "default"), QStringLiteral("kept"));
        // One warning for the whole attempt, and it names en.json, the fallback, rather than the
        // fr.json that was asked for.
        QCOMPARE(logLines.size(), 1);
        QVERIFY2(logLines.first().startsWith("[WARN "), qPrintable(logLines.first()));
        QVERIFY2(logLines.first().contains("open language file"), qPrintable(logLines.first()));
        QVERIFY2(logLines.first().contains(folder + "en.json"), qPrintable(logLines.first()));
        QVERIFY2(logLines.first().contains("failed!"), qPrintable(logLines.first()));
    }

    void langCodeCheck_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "zh" << true;
        QTest::newRow("region with dash") << "zh-CN" << true;
        QTest::newRow("underscore and digits") << "es_419" << true;
        // The upper bound: a to p are 16 characters and pass, while one more in the next row is
        // refused.
        QTest::newRow("16 characters") << "abcdefghijklmnop" << true;
        QTest::newRow("17 characters") << "abcdefghijklmnopq" << false;
        QTest::newRow("empty") << "" << false;
        // The code becomes part of a file name, so separators and dots are refused, which also
        // rules out a path to another folder.
        QTest::newRow("parent folder") << "../secret" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("dot") << "en.bak" << false;
        QTest::newRow("blank") << "en " << false;
        QTest::newRow("non-ASCII letters") << QStringLiteral("中文") << false;
    }
    void langCodeCheck()
    {
        QFETCH(QString, code);
        QFETCH(bool, valid);
        QCOMPARE(LangHelper::isValidLangCode(code), valid);
    }

    void langCodeCannotLeaveFolder()
    {
        writePack("en.json", "{\"k\":\"english\"}");
        // Lies where the language folder plus "../secret" and ".json" would lead. The file really
        // exists, so following the path would return "outside"; the refused code falls back to
        // English instead.
        QVERIFY(TestSupport::writeFile(m_app.filePath("/config/secret.json"), "{\"k\":\"outside\"}"));
        LangHelper::loadLangJson(m_langDir, "../secret");
        QCOMPARE(LangHelper::getUIString("k", "default"), QStringLiteral("english"));
    }

    // ---- Util::runInThread

    void runWithoutContextQuits_data()
    {
        QTest::addColumn<int>("throwKind");
        QTest::newRow("returns") << 0;
        QTest::newRow("throws a std exception") << 1;
        QTest::newRow("throws something else") << 2;
    }
    void runWithoutContextQuits()
    {
        QFETCH(int, throwKind);
        // Written in the new thread and read in this one, hence atomic.
        std::atomic<QThread*> ranIn{nullptr};
        const auto thread = Util::runInThread([&ranIn, throwKind]() {
            ranIn = QThread::currentThread();
            // An exception that leaves a thread's function ends the process, so both kinds have to
            // be swallowed and the thread has to finish just as in the plain row.
            if (throwKind == 1)
                throw std::runtime_error("dropped");
            if (throwKind == 2)
                throw 42;
        });
        // Holds even if the work is already done: the object is deleted through this thread's
        // event loop, which has not run since the call.
        QVERIFY(thread);
        // Kept only to compare addresses; once the guarded pointer is null it must not be
        // dereferenced.
        QThread* const started = thread.data();
        // The thread ends by itself, its object is deleted here, and what the
        // caller holds turns null rather than dangling.
        QTRY_VERIFY(thread.isNull());
        QCOMPARE(ranIn.load(), started);
        QVERIFY(ranIn.load() != QThread::currentThread());
    }

    void runWithContext_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::newRow("returns") << false;
        QTest::newRow("throws") << true;
    }
    void runWithContext()
    {
        QFETCH(bool, throws);
        QObject* context = new QObject;
        std::atomic<QThread*> ranIn{nullptr};
        std::atomic<QThread*> timerIn{nullptr};
        const QPointer<QThread> alive = Util::runInThread(
            [&, context]() {
                ranIn = QThread::currentThread();
                // A single shot with a context fires in the context's thread and needs an event
                // loop there. Its arrival shows that the loop runs after the work has returned or
                // thrown.
                QTimer::singleShot(10, context, [&timerIn]() { timerIn = QThread::currentThread(); });
                if (throws)
                    throw std::runtime_error("dropped");
            },
            context);
        QThread* const thread = alive.data();
        // Checked right after the call, so the context must have been moved to the new thread
        // before runInThread returned.
        QCOMPARE(context->thread(), thread);

        // Waiting for the timer also covers ranIn, which the work sets before it starts the timer.
        QTRY_VERIFY(timerIn.load() != nullptr);
        QCOMPARE(timerIn.load(), thread);
        QCOMPARE(ranIn.load(), thread);

        // The thread serves the context while it lives...
        QTest::qWait(50);
        // Without a running context loop the thread would have ended during the 50 ms wait, as it
        // does in the case without a context.
        QVERIFY(!alive.isNull());
        QVERIFY(alive->isRunning());

        // ...and ends with it.
        context->deleteLater();
        // The deferred delete is carried out in the context's own thread, which then ends; the
        // thread object goes afterwards, while this macro keeps the local event loop turning.
        QTRY_VERIFY(alive.isNull());
    }
};

CORVANE_TEST_MAIN(TestTool)
#include "tst_tool.moc"
