/*
 * Checks how lists of record pointers are turned into JSON text, written to disk, sorted, searched
 * and copied in part. Most cases build their records by value in a local pool and pass raw
 * pointers to them, so the pool owns the records and must not reallocate while such a list is in
 * use. The write cases also watch the toast dialog and the log, and expect 0 on success and 1 with
 * a toast on failure. That dialog is shared by the whole process, so it is hidden before each case
 * and an old toast can't satisfy a later check.
 */
#include "SampleRecord.h"
#include "TestMain.h"
#include "TestSupport.h"
#include "orm/data/DatacoreUtil.h"
#include "orm/data/HotwordVO.h"
#include "orm/data/KeywordVO.h"
#include "qui/control/Toast.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <thread>

namespace {

const QString kToastText = QStringLiteral("创建或写入文件失败, 请修改文件权限或者将程序安装到非系统盘!");

// The returned pointer aims into the pool's buffer and dangles once a later append reallocates, so
// callers that keep several pointers reserve the full size first. index counts from 1 because the
// size is read after the append.
HotwordVO* word(QVector<HotwordVO>& pool, const QString& text)
{
    pool.append(HotwordVO());
    pool.last().hotword = text;
    pool.last().index = pool.size();
    return &pool.last();
}

void hideToast()
{
    Toast::instance()->dialog()->hide();
}

bool toastShows(const QString& text)
{
    return Toast::instance()->dialog()->isVisible() && Toast::instance()->dialog()->text() == text;
}

} // namespace

class TestDatacoreUtil : public QObject
{
    Q_OBJECT

private slots:
    void init() { hideToast(); }

    void saveToFile_data()
    {
        QTest::addColumn<QString>("layout"); // one letter per entry, '-' for null
        QTest::newRow("empty list") << "";
        QTest::newRow("one record") << "a";
        QTest::newRow("last entry null") << "ab-";
        QTest::newRow("nulls only") << "--";
        QTest::newRow("nulls between") << "-a--b-";
    }
    void saveToFile()
    {
        QFETCH(QString, layout);
        QVector<HotwordVO> pool;
        pool.reserve(layout.size());
        QVector<DataCore*> records;
        QByteArrayList expectedObjects;
        // Builds the input and the expected text side by side. A null goes into the list but adds
        // no object, so "-a--b-" gives six entries and an array of two.
        for (QChar c : layout) {
            if (c == '-') {
                records.append(nullptr);
                continue;
            }
            records.append(word(pool, QStringLiteral("词 ") + c));
            expectedObjects << records.last()->toJson(true);
        }
        const QByteArray expected = '[' + expectedObjects.join(',') + ']';

        TestSupport::TempAppDir dir;
        const QString path = dir.filePath("/config/hotwords.json");
        QDir().mkpath(dir.filePath("/config"));
        // Longer old content would leave a tail behind if the save wrote over the start without
        // dropping the rest.
        TestSupport::writeFile(path, "old content that is longer than the new one");

        QCOMPARE(DatacoreUtil::saveToFile(records, path), 0);
        QCOMPARE(TestSupport::readFile(path), expected);
        QCOMPARE(DatacoreUtil::toJsonArray(records), expected);
        const QJsonDocument parsed = QJsonDocument::fromJson(expected);
        QVERIFY(parsed.isArray());
        QCOMPARE(parsed.array().size(), expectedObjects.size());
        QVERIFY(!toastShows(kToastText));
    }

    void savedListReadsBack()
    {
        QVector<KeywordVO> pool{
            KeywordVO(0, QStringLiteral("记事本"), QStringLiteral("C:/a b.exe"), QStringLiteral("程序/文件")),
            KeywordVO(1, QStringLiteral("百度"), QStringLiteral("https://x.example/?q=1&r=2"), QString())};
        // 2^53 + 1 is the first positive integer a double can't hold; a trip through one would
        // give back ...992 and fail the id comparison below.
        pool[1].id = 9007199254740993LL;
        QVector<DataCore*> records{&pool[0], &pool[1]};
        TestSupport::TempAppDir dir;
        const QString path = dir.filePath("keywords.json");
        QCOMPARE(DatacoreUtil::saveToFile(records, path), 0);

        const QByteArray bytes = TestSupport::readFile(path);
        QVERIFY2(!bytes.contains(' ') && !bytes.contains('\n'), bytes.constData());
        const QJsonArray array = QJsonDocument::fromJson(bytes).array();
        QCOMPARE(array.size(), 2);
        for (int i = 0; i < 2; ++i) {
            KeywordVO back;
            back.fromJson(array.at(i).toObject());
            QCOMPARE(back.id, pool[i].id);
            QCOMPARE(back.keyword, pool[i].keyword);
            QCOMPARE(back.content, pool[i].content);
            QCOMPARE(back.keywordType, pool[i].keywordType);
            QCOMPARE(back.keywordTypeDesc, pool[i].keywordTypeDesc);
        }
    }

    void missingFolderIsReported()
    {
        LogCollector log;
        TestSupport::TempAppDir dir;
        const QString path = dir.filePath("/no/such/folder/hotwords.json");
        QVector<HotwordVO> pool;
        QCOMPARE(DatacoreUtil::saveToFile({word(pool, "a")}, path), 1);
        QVERIFY(!QFile::exists(path));
        QVERIFY(toastShows(kToastText));
        QCOMPARE(log.matching(QStringLiteral("call mDlg")).size(), 1); // shown once
        const QStringList errors = log.matching(QStringLiteral("[ERROR"));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains("Failed to create or write file:") && errors.first().contains(path),
                 qPrintable(errors.first()));

        // The toast from the first save would otherwise still be visible, and the next check would
        // prove nothing.
        hideToast();
        QCOMPARE(DatacoreUtil::saveListsToFile({{word(pool, "b")}}, path), 1);
        QVERIFY(toastShows(kToastText));
        QCOMPARE(log.matching(QStringLiteral("[ERROR")).size(), 1); // the lists form logs nothing
    }

    void failureInAnotherThreadToastsInTheMainThread()
    {
        LogCollector log;
        TestSupport::TempAppDir dir;
        const QString path = dir.filePath("/no/such/folder/keywords.json");
        QVector<HotwordVO> pool;
        pool.reserve(1);
        const QVector<DataCore*> records{word(pool, "a")};
        int result = -1;
        // The lambda writes result by reference, and join() makes that write visible here. It has
        // to come before the checks, because a failed one returns early and destroying a joinable
        // std::thread ends the program.
        std::thread worker([&] { result = DatacoreUtil::saveToFile(records, path); });
        worker.join();
        QCOMPARE(result, 1);
        QVERIFY(!toastShows(kToastText)); // not touched from the worker
        // QTRY_VERIFY runs the event loop while it waits, which lets the main thread show the
        // toast. The plain check above runs before that loop does.
        QTRY_VERIFY(toastShows(kToastText));
        QCOMPARE(log.matching(QStringLiteral("call mDlg")).size(), 1);
    }

    void failedWriteKeepsTheOldFile()
    {
        TestSupport::TempAppDir dir;
        const QString path = dir.filePath("hotwords.json");
        const QByteArray old = "[]";
        QVERIFY(TestSupport::writeFile(path, old));

        QVector<HotwordVO> pool;
        QVector<DataCore*> records{word(pool, QString(200, 'x'))};
        int result = -1;
        {
            TestSupport::FileSizeLimit limit(64);
            result = DatacoreUtil::saveToFile(records, path);
        }
        QCOMPARE(result, 1);
        QCOMPARE(TestSupport::readFile(path), old);
        QVERIFY(toastShows(kToastText));
        // A sole entry means that the failed save left no temporary file beside the old one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"hotwords.json"});
    }

    void listsOfLists()
    {
        QVector<HotwordVO> pool;
        pool.reserve(2);
        DataCore* a = word(pool, "a");
        DataCore* b = word(pool, "b");
        QByteArray out("prefix");
        // Nulls are dropped inside a list but the list itself stays, so {} and {nullptr} both
        // become []. The output is appended to, which is why the prefix survives.
        QCOMPARE(DatacoreUtil::listsToJsonArray({{a, nullptr}, {}, {nullptr}, {b}}, out), 0);
        QCOMPARE(out, "prefix[[" + a->toJson(true) + "],[],[],[" + b->toJson(true) + "]]");

        TestSupport::TempAppDir dir;
        const QString path = dir.filePath("lists.json");
        QCOMPARE(DatacoreUtil::saveListsToFile({}, path), 0);
        QCOMPARE(TestSupport::readFile(path), QByteArray("[]"));
    }

    void sortByField_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("expected");
        const QStringList mixed{"b", "Default", "a", "中文"};
        QTest::newRow("ascending") << mixed << true << QStringList{"Default", "a", "b", "中文"};
        QTest::newRow("descending") << mixed << false << QStringList{"中文", "b", "a", "Default"};
        // DEFAULT and default come first in their input order, ahead of a, although d sorts after
        // b. B then precedes b because it was listed earlier; a case-sensitive order would put B
        // before a.
        QTest::newRow("defaults keep list order, case ignored")
            << QStringList{"x", "DEFAULT", "B", "default", "a", "b"} << true
            << QStringList{"DEFAULT", "default", "a", "B", "b", "x"}; // equal texts keep list order
        QTest::newRow("no value sorts as empty")
            << QStringList{"b", "", "a"} << true << QStringList{"", "a", "b"};
    }
    void sortByField()
    {
        QFETCH(QStringList, texts);
        QFETCH(bool, ascending);
        QFETCH(QStringList, expected);
        QVector<KeywordVO> pool;
        for (const QString& t : texts)
            pool.append(KeywordVO(0, t, QString(), QString()));
        QVector<DataCore*> records;
        for (KeywordVO& k : pool)
            records.append(&k);

        DatacoreUtil::sortByField(records, QStringLiteral("keyword"), ascending);

        QStringList order;
        for (DataCore* r : records)
            order << static_cast<KeywordVO*>(r)->keyword;
        QCOMPARE(order, expected);
        // Comparing texts could miss one pointer listed twice in place of another with equal text;
        // the set size shows that each record is still there once.
        QCOMPARE(QSet<DataCore*>(records.begin(), records.end()).size(), pool.size());
    }

    void idLookupsAndRanges()
    {
        QVector<KeywordVO> pool(3);
        pool[0].id = 3;
        pool[1].id = 7;
        pool[2].id = 7;
        SampleRecord noId;
        const QVector<DataCore*> list{nullptr, &noId, &pool[0], &pool[1], &pool[2]};

        QCOMPARE(DatacoreUtil::findById(list, 7), static_cast<DataCore*>(&pool[1]));
        QCOMPARE(DatacoreUtil::findById(list, 9), static_cast<DataCore*>(nullptr));
        // The match is by id and not by address: &pool[2] sits at index 4, yet the first entry
        // with id 7 is at 3.
        QCOMPARE(DatacoreUtil::indexOfById(list, &pool[2]), 3);
        QCOMPARE(DatacoreUtil::indexOfById(list, nullptr), -1);
        KeywordVO stranger;
        stranger.id = 9;
        QCOMPARE(DatacoreUtil::indexOfById(list, &stranger), -1);

        QVector<DataCore*> target{&noId};
        // The end is exclusive, so 2 to 4 takes indexes 2 and 3 and adds them after what target
        // already holds.
        DatacoreUtil::appendRange(list, target, 2, 4);
        QCOMPARE(target, (QVector<DataCore*>{&noId, &pool[0], &pool[1]}));
        target.clear();
        // An end of 0 stands for the end of the list, so this takes indexes 3 and 4.
        DatacoreUtil::appendRange(list, target, 3, 0);
        QCOMPARE(target, (QVector<DataCore*>{&pool[1], &pool[2]}));
        target.clear();
        // An end beyond the list is cut to its size, 5, which leaves just index 4.
        DatacoreUtil::appendRange(list, target, 4, 99);
        QCOMPARE(target, (QVector<DataCore*>{&pool[2]}));
    }
};

CORVANE_TEST_GUI_MAIN(TestDatacoreUtil)
#include "tst_datacoreutil.moc"
