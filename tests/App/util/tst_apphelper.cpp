/*
 * Checks AppHelper's file, text, number and system helpers, and the version that UpgradeHelper
 * reports, against real files and tables of expected results. Tests that touch the application
 * folder open an AppDirScope first, which points AppHelper::appDir() at a folder of its own until
 * the scope ends, so paths such as "/cache" resolve there. A TempAppDir beside it holds what a
 * removal must leave alone. Where a slot has a partner ending in _data, Qt Test runs it once for
 * each row, and QFETCH reads that row's columns by name.
 */
#include "AppDirScope.h"
#include "TestMain.h"
#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

class TestAppHelper : public QObject
{
    Q_OBJECT

private slots:
    void appDirIsTheProgramFolderUnlessOverridden()
    {
        // With no override in force the answer is the program's own folder. The block below adds
        // one, and its closing brace takes it away again.
        QCOMPARE(AppHelper::appDir(), QCoreApplication::applicationDirPath());
        {
            TestSupport::AppDirScope dir;
            QCOMPARE(AppHelper::appDir(), dir.path());
            // Neither config nor a exists yet, so the call has to create the whole chain of
            // parents.
            AppHelper::makeAppDir("/config/a/b");
            QVERIFY(QFileInfo(dir.path() + "/config/a/b").isDir());
        }
        // The scope has ended here. An override that outlived it would send later tests to a
        // folder that no longer belongs to them.
        QCOMPARE(AppHelper::appDir(), QCoreApplication::applicationDirPath());
    }

    void removeMissingFolderIsTrue()
    {
        // A fresh scope has no cache folder. Success means that the path is gone, not that
        // something was deleted.
        TestSupport::AppDirScope dir;
        QVERIFY(AppHelper::removeAppDir("/cache"));
    }

    // Builds a tree that holds links to a file, to a folder and to nothing, then requires the tree
    // to vanish while the link targets keep their contents and permissions.
    void removeNeverFollowsLinks()
    {
        TestSupport::AppDirScope dir;
        TestSupport::TempAppDir outside;
        const QString outsideFile = outside.filePath("keep.txt");
        const QString outsideDir = outside.filePath("keepdir");
        QVERIFY(TestSupport::writeFile(outsideFile, "precious"));
        QVERIFY(QDir().mkpath(outsideDir));
        QVERIFY(TestSupport::writeFile(outsideDir + "/inner.txt", "inner"));
        // Changing permissions through a link changes its target. Owner read alone is set here so
        // that a removal which loosens permissions through link-to-file shows up in the check at
        // the end.
        QFile::setPermissions(outsideFile, QFileDevice::ReadOwner);

        const QString cache = dir.makeDir("/cache");
        QDir().mkpath(cache + "/sub/.hidden");
        QVERIFY(TestSupport::writeFile(cache + "/ro.txt", "x"));
        QFile::setPermissions(cache + "/ro.txt", QFileDevice::ReadOwner);
        QVERIFY(TestSupport::writeFile(cache + "/sub/.hidden/f", "y"));
        QVERIFY(QFile::link(outsideFile, cache + "/link-to-file"));
        QVERIFY(QFile::link(outsideDir, cache + "/sub/link-to-dir"));
        // The target never exists, and an existence test follows links, so it reports this entry
        // as absent. A removal relying on such a test would leave the link and then fail on a
        // folder that isn't empty.
        QVERIFY(QFile::link(cache + "/gone", cache + "/dangling"));
        // This comes last because nothing can be created in sub once it lacks write permission.
        // Deleting its entries needs that permission too, so the removal has to give it back
        // first.
        QFile::setPermissions(cache + "/sub", QFileDevice::ReadOwner | QFileDevice::ExeOwner);

        QVERIFY(AppHelper::removeAppDir("/cache"));
        QVERIFY(!QFileInfo::exists(cache));
        QCOMPARE(TestSupport::readFile(outsideFile), QByteArray("precious"));
        // The mask keeps only the owner's three bits, since Qt also reports the current user's
        // bits and would make a plain comparison fail.
        QCOMPARE(QFile::permissions(outsideFile) & 0x7000, QFileDevice::ReadOwner);
        QCOMPARE(TestSupport::readFile(outsideDir + "/inner.txt"), QByteArray("inner"));
    }

    void removeFolderThatIsALink()
    {
        TestSupport::AppDirScope dir;
        TestSupport::TempAppDir outside;
        QVERIFY(TestSupport::writeFile(outside.filePath("f"), "x"));
        QVERIFY(QFile::link(outside.path(), dir.filePath("/cache")));
        QVERIFY(AppHelper::removeAppDir("/cache"));
        // isSymLink looks at the entry itself, whereas an existence test would look at the folder
        // behind it.
        QVERIFY(!QFileInfo(dir.filePath("/cache")).isSymLink());
        QVERIFY(QFile::exists(outside.filePath("f")));
    }

    // A trailing separator makes a path name what a link points to; the link
    // named cache goes as a link, whatever follows the name.
    void removeNeverFollowsTheNamedLink_data()
    {
        // relative is the spelling passed to the removal, while the link is made under the plain
        // name. toFolder chooses whether it points to the outside folder or to precious.txt inside
        // it.
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("toFolder");
        QTest::newRow("trailing slash, link to a folder") << "/cache/" << true;
        QTest::newRow("two trailing slashes") << "/cache//" << true;
        QTest::newRow("trailing slash, link to a file") << "/cache/" << false;
        QTest::newRow("no trailing slash") << "/cache" << true;
    }
    void removeNeverFollowsTheNamedLink()
    {
        QFETCH(QString, relative);
        QFETCH(bool, toFolder);
        TestSupport::AppDirScope dir;
        TestSupport::TempAppDir outside;
        QVERIFY(TestSupport::writeFile(outside.filePath("precious.txt"), "keep"));
        QVERIFY(QDir().mkpath(outside.filePath("inner")));
        QVERIFY(TestSupport::writeFile(outside.filePath("inner/also.txt"), "keep too"));
        const QString target = toFolder ? outside.path() : outside.filePath("precious.txt");
        QVERIFY(QFile::link(target, dir.filePath("/cache")));

        QVERIFY(AppHelper::removeAppDir(relative));
        QVERIFY(!QFileInfo(dir.filePath("/cache")).isSymLink());
        // Catches a real file or folder left under the name, which the link check above would let
        // through.
        QVERIFY(!QFileInfo::exists(dir.filePath("/cache")));
        QCOMPARE(TestSupport::readFile(outside.filePath("precious.txt")), QByteArray("keep"));
        QCOMPARE(TestSupport::readFile(outside.filePath("inner/also.txt")), QByteArray("keep too"));
    }

    // Only a path that is not there counts as removed.
    void removeCountsOnlyAMissingPathAsGone()
    {
        TestSupport::AppDirScope dir;
        QVERIFY(TestSupport::writeFile(dir.filePath("/plain.txt"), "x"));
        // Even the parent is missing here, which still counts as gone.
        QVERIFY(AppHelper::removeAppDir("/missing/cache"));
        // Not a folder on the way: the path cannot be looked at, nothing is gone.
        QVERIFY(!AppHelper::removeAppDir("/plain.txt/cache"));
        QVERIFY(QFile::exists(dir.filePath("/plain.txt")));
    }

    void removeRefusesTheApplicationFolder_data()
    {
        // Each spelling comes down to the application folder itself, so accepting one would delete
        // settings along with everything else.
        QTest::addColumn<QString>("relative");
        QTest::newRow("empty") << "";
        QTest::newRow("slash") << "/";
        QTest::newRow("slashes") << "//";
    }
    void removeRefusesTheApplicationFolder()
    {
        QFETCH(QString, relative);
        TestSupport::AppDirScope dir;
        dir.makeDir("/config");
        QVERIFY(TestSupport::writeFile(dir.filePath("/config/quillet.ini"), "x"));
        // The refusal has to be reported as false, and the file inside shows that nothing was
        // deleted before it.
        QVERIFY(!AppHelper::removeAppDir(relative));
        QVERIFY(QFile::exists(dir.filePath("/config/quillet.ini")));
    }

    void writeFileUsesTextMode()
    {
        TestSupport::AppDirScope dir;
        const QString path = dir.filePath("/f.txt");
        // The old text is longer than the three new bytes, so a write that didn't replace the
        // whole file would leave a tail behind.
        QVERIFY(TestSupport::writeFile(path, "old content that is longer"));
        QVERIFY(AppHelper::writeFile(path, "a\nb"));
        // The platform's text mode: line feeds stay line feeds on Linux.
        QCOMPARE(TestSupport::readFile(path), QByteArray("a\nb"));
    }

    void writeFileFailureKeepsTheOldFile()
    {
        TestSupport::AppDirScope dir;
        const QString path = dir.filePath("/settings.json");
        QVERIFY(TestSupport::writeFile(path, "old"));
        // A parent that is a file: can't be opened.
        QVERIFY(!AppHelper::writeFile(dir.filePath("/settings.json/x"), "new"));

        // A write that fails part way.
        bool ok = true;
        {
            // The limit is far below the 100000 bytes to be written, so the file opens but the
            // write can't finish. The block lifts the limit before the results are checked.
            TestSupport::FileSizeLimit limit(4096);
            ok = AppHelper::writeFile(path, QByteArray(100000, 'n'));
        }
        QVERIFY(!ok);
        QCOMPARE(TestSupport::readFile(path), QByteArray("old"));
        // A failed write must not leave a partial file beside the old one either.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"settings.json"});
    }

    void punctuation_data()
    {
        // trimmed loses at most one leading mark, so ",,abc" becomes ",abc", while removed loses
        // marks at every position and gives "abc". The rows mix ASCII and full-width marks.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::addColumn<QString>("removed");
        QTest::newRow("only full stop") << "。"
                                        << ""
                                        << "";
        QTest::newRow("leading comma") << ",,abc"
                                       << ",abc"
                                       << "abc";
        QTest::newRow("trailing only") << "你好。"
                                       << "你好。"
                                       << "你好";
        QTest::newRow("mixed") << "？打开，文件!"
                               << "打开，文件!"
                               << "打开文件";
        QTest::newRow("none") << "plain"
                              << "plain"
                              << "plain";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void punctuation()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QFETCH(QString, removed);
        QCOMPARE(AppHelper::trimLeadingPunctuation(text), trimmed);
        QCOMPARE(AppHelper::removePunctuation(text), removed);
    }

    void randomInt_data()
    {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<bool>("includeMin");
        QTest::addColumn<bool>("includeMax");
        // low and high are the smallest and largest whole numbers allowed, both included: 0 to 10
        // without the maximum gives 0 to 9.
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::newRow("single value") << 3 << 3 << true << true << 3 << 3;
        QTest::newRow("max excluded") << 0 << 10 << true << false << 0 << 9;
        QTest::newRow("min excluded") << 0 << 10 << false << true << 1 << 10;
        QTest::newRow("both excluded") << 0 << 3 << false << false << 1 << 2;
        QTest::newRow("negative") << -5 << -1 << true << true << -5 << -1;
    }
    void randomInt()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(bool, includeMin);
        QFETCH(bool, includeMax);
        QFETCH(int, low);
        QFETCH(int, high);
        QSet<int> seen;
        for (int i = 0; i < 2000; ++i) {
            const double v = AppHelper::randomInt(min, max, includeMin, includeMax);
            // The result is a double, and comparing it with its truncated value proves that it is
            // whole.
            QCOMPARE(v, double(int(v)));
            QVERIFY2(v >= low && v <= high, qPrintable(QString::number(v)));
            seen.insert(int(v));
        }
        // With the range checked above, a full count means that each value came up: -5 to -1 needs
        // 5. The widest row has 10 values, so 2000 even draws practically never miss one.
        QCOMPARE(seen.size(), high - low + 1);
    }

    void identifiersAndBytes()
    {
        const QString uuid = AppHelper::createUuid();
        // That is 32 hex digits and 4 hyphens; the form with braces would have 38 characters.
        QCOMPARE(uuid.size(), 36);
        QVERIFY(!uuid.contains('{') && !uuid.contains('}'));
        QCOMPARE(uuid, uuid.toLower());

        const QString key = QStringLiteral("k3y");
        // XOR with the same key undoes itself, so one function both encodes and decodes.
        QCOMPARE(AppHelper::xorWithKey(AppHelper::xorWithKey("device=42&x=1", key), key),
                 QStringLiteral("device=42&x=1"));
        QCOMPARE(AppHelper::xorWithKey(QString(), key), QString());
        QCOMPARE(AppHelper::toUtf8(QStringLiteral("中")), QByteArray("\xe4\xb8\xad"));
        QVERIFY(AppHelper::toUtf8(QString()).isEmpty());
    }

    void windows11_data()
    {
        // Both columns decide: the product must name Windows in any letter case, and the build,
        // the third number of the kernel version, must reach 22000. Build 22000 therefore counts
        // even under the name "Windows 10", but not under Debian.
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("kernel");
        QTest::addColumn<bool>("expected");
        QTest::newRow("win10") << "Windows 10 Version 22H2"
                               << "10.0.19045" << false;
        QTest::newRow("win11 first build") << "Windows 10 Version 2009"
                                           << "10.0.22000" << true;
        QTest::newRow("win11 later") << "windows 11 Version 23H2"
                                     << "10.0.22631" << true;
        QTest::newRow("linux with a high kernel") << "Debian GNU/Linux 12 (bookworm)"
                                                  << "10.0.22000" << false;
        QTest::newRow("garbage kernel") << "Windows 11"
                                        << "unknown" << false;
    }
    void windows11()
    {
        QFETCH(QString, product);
        QFETCH(QString, kernel);
        QFETCH(bool, expected);
        QCOMPARE(AppHelper::isWindows11(product, kernel), expected);
    }

    void findProcessIgnoresCase()
    {
        const QString own = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QCOMPARE(AppHelper::findProcessId(own.toUpper().toLocal8Bit().constData()),
                 quint32(QCoreApplication::applicationPid()));
        // Zero means no match, so this holds only where no process of that name is running.
        QCOMPARE(AppHelper::findProcessId("CtyunClouddeskUniversal.exe"), 0u);
        QVERIFY(!AppHelper::isCTYunForground());
    }

    void numberTableRoundTrip()
    {
        TestSupport::AppDirScope dir;
        QList<QList<QVariant>> rows;
        // Semicolons part rows and commas part items, with empty ones dropped: this text gives the
        // rows 1, 2.5, 3 and 4.
        AppHelper::parseNumberTable("1,2.5,,3;;4", &rows);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0], (QList<QVariant>{1.0, 2.5, 3.0}));
        QVERIFY(AppHelper::saveNumberTable(dir.filePath("/t.txt"), rows));
        QList<QList<QVariant>> back;
        QVERIFY(AppHelper::loadNumberTable(dir.filePath("/t.txt"), &back));
        QCOMPARE(back, rows);

        // A row of empty items is no row, the first time as after a save.
        AppHelper::parseNumberTable("1;,;2", &rows);
        // rows still held the two rows of the first parse, so the exact match also shows that
        // parsing replaces the list.
        QCOMPARE(rows, (QList<QList<QVariant>>{{1.0}, {2.0}}));
    }

    void queryValue()
    {
        // The key matches in any letter case, and the value runs to the next ampersand, so it
        // keeps its own equals sign.
        QCOMPARE(AppHelper::queryValue("a=1&Token=x=y&b=", "token"), QStringLiteral("x=y"));
        QCOMPARE(AppHelper::queryValue("a=1", "b"), QString());
    }

    void dataConfig()
    {
        TestSupport::AppDirScope dir;
        dir.makeDir("/config/uiConfig/table");
        QVERIFY(TestSupport::writeFile(dir.filePath("/config/uiConfig/table/records.xml"), R"(<Tables>
  <Table Name="a"><Column FieldName="id" FieldDisplayName="编号" Edited="true" Width="40"/></Table>
  <Table Name="b"><Column FieldName="x"/><Column FieldName="y" Validation="int"/></Table>
  <Table Name="A"><Column FieldName="upper"/></Table>
</Tables>)"));
        QVector<TableColumnConfig> columns;
        QVERIFY(AppHelper::loadDataConfig("records", "a", &columns));
        QCOMPARE(columns.size(), 1);
        QCOMPARE(columns[0].fieldDisplayName, QStringLiteral("编号"));
        QVERIFY(columns[0].edited);
        QCOMPARE(columns[0].width, 40);
        // A name that differs only in letter case is another table.
        columns.clear();
        QVERIFY(AppHelper::loadDataConfig("records", "A", &columns));
        QCOMPARE(columns.size(), 1);
        QCOMPARE(columns[0].fieldName, QStringLiteral("upper"));
        columns.clear();
        QVERIFY(AppHelper::loadDataConfig("records", "", &columns));
        // An empty table name loads the columns of all tables in file order: 1 of a, 2 of b and 1
        // of A. Index 2 is therefore the second column of b.
        QCOMPARE(columns.size(), 4);
        QCOMPARE(columns[2].tableName, QStringLiteral("b"));
        // An unknown table in a good file fails just as a missing file does, so neither passes for
        // an empty table.
        QVERIFY(!AppHelper::loadDataConfig("records", "zzz", &columns));
        QVERIFY(!AppHelper::loadDataConfig("missing", "", &columns));
    }

    void upgradeVersion_data()
    {
        QTest::addColumn<QByteArray>("file"); // null: no file
        QTest::addColumn<QString>("version");
        QTest::newRow("no file") << QByteArray() << "1.2.3";
        // Segments compare as numbers: 10 is above 2, although as text "1.10.0" would sort before
        // "1.2.3".
        QTest::newRow("newer, trimmed") << QByteArray(" 1.10.0\r\n") << "1.10.0";
        QTest::newRow("older") << QByteArray("1.2.2") << "1.2.3";
        QTest::newRow("same") << QByteArray("1.2.3") << "1.2.3";
        QTest::newRow("not a version") << QByteArray("banana") << "1.2.3";
        // The suffix doesn't stop the number from being compared, and it stays in the version
        // returned.
        QTest::newRow("text after the number") << QByteArray("9.0.0-rc1") << "9.0.0-rc1";
        QTest::newRow("text before the number") << QByteArray("v9.0.0") << "1.2.3";
        // When the shared segments are equal, the longer version counts as newer.
        QTest::newRow("one more segment") << QByteArray("1.2.3.0") << "1.2.3.0";
        QTest::newRow("one segment less") << QByteArray("1.3") << "1.3";
        QTest::newRow("empty") << QByteArray("") << "1.2.3";
    }
    void upgradeVersion()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, version);
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
        TestSupport::AppDirScope dir;
        // Null and empty differ here: the "no file" row writes nothing, while the "empty" row
        // creates a file without content.
        if (!file.isNull()) {
            dir.makeDir("/config");
            QVERIFY(TestSupport::writeFile(dir.filePath("/config/VERSION"), file));
        }
        // One instance serves all rows, so an answer kept from an earlier row would fail here.
        QCOMPARE(UpgradeHelper::instance()->version(), version);
    }
};

// The moc file is included below because a class with Q_OBJECT declared in a .cpp file needs its
// generated code in the same source.
CORVANE_TEST_MAIN(TestAppHelper)
#include "tst_apphelper.moc"
