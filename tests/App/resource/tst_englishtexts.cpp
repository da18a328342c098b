// The program's own English: every UI-text key that the sources hand to
// LangHelper is in config/language/en.json (installed beside the program),
// and every text that lupdate finds for tr() is translated in en.ts and in the
// compiled en.qm. A text added without its English fails here, naming the
// key or text, its Chinese default and where it is used.
#include "TestMain.h"
#include "UiTextScan.h"
#include "qui/ui/QUIHelper.h"

#include "LangHelper.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

QString sourceDir()
{
    return qEnvironmentVariable("CORVANE_TEST_SOURCE_DIR");
}

// A file that cannot be opened reads as empty, with no error of its own. The callers notice it by
// the content: en.json then fails to parse, and a missing installed copy differs from the shipped
// one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One text of a .ts file. A default-constructed one has no translation, and
// translationsCoverEveryText relies on that: a lookup that finds nothing counts as untranslated.
struct Message
{
    QString context;
    QString source;
    QString translation;
    QString type; // "unfinished", "obsolete", "vanished" or empty
    QString location;
};

// The messages of a .ts file, in file order.
QVector<Message> readTs(const QByteArray& bytes)
{
    QVector<Message> messages;
    QXmlStreamReader xml(bytes);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QStringRef name = xml.name();
        if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            // All fields are set anew, so neither the type nor the location of the previous
            // message carries over. The location branch needs this, since it fills only an empty
            // one and so keeps the first place of several.
            message = Message{context, QString(), QString(), QString(), QString()};
        } else if (name == QLatin1String("location") && message.location.isEmpty()) {
            message.location = xml.attributes().value(QLatin1String("filename")).toString() +
                               QLatin1Char(':') + xml.attributes().value(QLatin1String("line")).toString();
        } else if (name == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            // The type has to be read first: readElementText moves the reader on to the end tag,
            // where the attributes are gone.
            message.type = xml.attributes().value(QLatin1String("type")).toString();
            message.translation = xml.readElementText();
            // The translation closes a message, so source and location must stand before it in the
            // file; a message without a translation element is not added.
            messages.append(message);
        }
    }
    return messages;
}

// Every key use of the program's sources, "file:line" beside each.
struct FoundKey
{
    QString key;
    QString defaultText;
    QString where;
};

// Scans the .cpp and .h files under src, subfolders included, and turns the scanner's line numbers
// into places such as src/App/a.cpp:12, relative to the source folder.
QVector<FoundKey> programKeys()
{
    QVector<FoundKey> found;
    const QDir root(sourceDir());
    QDirIterator files(sourceDir() + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString text = QString::fromUtf8(readAll(path));
        for (const UiTextScan::KeyUse& use : UiTextScan::keyUses(text))
            found.append({use.key, use.defaultText,
                          root.relativeFilePath(path) + QLatin1Char(':') + QString::number(use.line)});
    }
    return found;
}

} // namespace

// Four tests build on each other: the scanner's own rules, en.json against the scan, the installed
// file read through LangHelper, and lupdate's texts against en.ts and the compiled translation.
// The check of en.json is worth only as much as keysInSource, because a key in a form that the
// scanner misses would not be reported.
class TestEnglishTexts : public QObject
{
    Q_OBJECT

private slots:
    // The scanner's rules on the forms the program writes.
    void keysInSource_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("call") << R"(LangHelper::getUIString("wsb", QStringLiteral("无设备")))"
                              << QStringList{"wsb"};
        QTest::newRow("literal key") << R"(getUIString(QStringLiteral("cancel"), QStringLiteral("取消")))"
                                     << QStringList{"cancel"};
        // Only the call form finds this key: as a pair it is dropped, because its second literal,
        // auto, has no Chinese text.
        QTest::newRow("English default") << R"(getUIString(QStringLiteral("i18n_automatic"),
                              QStringLiteral("auto")))"
                                         << QStringList{"i18n_automatic"};
        QTest::newRow("key in a variable") << "getUIString(key, key)" << QStringList{};
        QTest::newRow("table row") << R"({"rjsz", "软件设置", "./%1/index.html#/settings"},)"
                                   << QStringList{"rjsz"};
        QTest::newRow("helper") << R"(return ui("net_err", QStringLiteral("网络错误"));)"
                                << QStringList{"net_err"};
        // The pair starts at i18n_pt: the first literal does not begin with a Latin letter, and
        // POR is followed by nullptr instead of a literal.
        QTest::newRow("language row")
            << R"({E::BAIDU_OCR, "葡萄牙语", "POR", nullptr, "i18n_pt", "葡萄牙语", 0},)"
            << QStringList{"i18n_pt"};
        QTest::newRow("translation context")
            << R"(QCoreApplication::translate("TNotify", "保存成功"))" << QStringList{};
        QTest::newRow("translation context, next line")
            << "QCoreApplication::translate(\n    \"TUI\", \"粘贴失败\")" << QStringList{};
        QTest::newRow("translation table")
            << R"(QT_TRANSLATE_NOOP("Languages", "阿拉伯语"))" << QStringList{};
        QTest::newRow("route") << R"(add("apiList", "获取所有的Method和Query的清单", plain(&apiList));)"
                               << QStringList{};
        QTest::newRow("comment") << "// getUIString(\"old\", \"旧\")\n/* {\"gone\", \"旧\"} */"
                                 << QStringList{};
        QTest::newRow("no Chinese text") << R"({"btnOk", "OK"})" << QStringList{};
        // Were the slashes inside the literal taken for a comment, the rest of the line would be
        // blanked and k1 lost.
        QTest::newRow("a URL is no comment")
            << R"(QStringLiteral("https://a"); getUIString("k1", "默认");)" << QStringList{"k1"};
    }
    void keysInSource()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, keys);
        QStringList found;
        for (const UiTextScan::KeyUse& use : UiTextScan::keyUses(source)) {
            // A call with a literal key and a Chinese default matches both forms, as in the row
            // "call", where wsb comes back twice; one copy is kept for the comparison.
            if (!found.contains(use.key))
                found << use.key;
        }
        QCOMPARE(found, keys);
    }

    // en.json holds every key with a plain English text, and the copy beside
    // the program is the same file.
    void englishPackCoversEveryKey()
    {
        const QString packPath = sourceDir() + QStringLiteral("/config/language/en.json");
        QJsonParseError error;
        const QJsonObject pack = QJsonDocument::fromJson(readAll(packPath), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(packPath + ": " + error.errorString()));

        const QVector<FoundKey> found = programKeys();
        // A wrong folder would give no keys and so no missing ones; this lower limit keeps the
        // test from passing that way.
        QVERIFY2(found.size() > 500, "the source scan found too few keys: is CORVANE_TEST_SOURCE_DIR right?");
        QMap<QString, QStringList> wheres; // missing key -> "default, file:line" of each use
        for (const FoundKey& use : found) {
            // The two-argument arg() fills both places in one pass, so a %1 or %2 inside a default
            // text is kept as it stands.
            if (!pack.contains(use.key))
                wheres[use.key] << QStringLiteral("default \"%1\", %2").arg(use.defaultText, use.where);
        }
        QStringList missing;
        for (auto it = wheres.begin(); it != wheres.end(); ++it) {
            it.value().removeDuplicates(); // a call can match both forms
            // The first use is printed in full and the others are counted: three distinct uses
            // give the first place and ", and 2 more", a single use gives no suffix.
            const int more = it.value().size() - 1;
            missing << QStringLiteral("  \"%1\"  (%2%3)")
                           .arg(it.key(), it.value().first(),
                                more > 0 ? QStringLiteral(", and %1 more").arg(more) : QString());
        }
        QVERIFY2(
            missing.isEmpty(),
            qPrintable(QStringLiteral("UI-text keys missing from config/language/en.json; add each with its "
                                      "English text:\n") +
                       missing.join(QLatin1Char('\n'))));

        QStringList bad;
        for (auto it = pack.begin(); it != pack.end(); ++it) {
            // Goes through the whole pack, including keys that no source uses. A text of blanks
            // counts as empty, and one Chinese character is enough to reject a text.
            if (!it.value().isString() || it.value().toString().trimmed().isEmpty() ||
                UiTextScan::hasHan(it.value().toString()))
                bad << it.key();
        }
        QVERIFY2(bad.isEmpty(), qPrintable("en.json texts that are empty or not English: " + bad.join(", ")));

        // Compared byte for byte. The shipped file was parsed above and so is not empty, which
        // means that a missing installed copy, read as empty, fails too.
        const QByteArray installed = readAll(QStringLiteral(CORVANE_PROGRAM_DIR "/config/language/en.json"));
        QVERIFY2(installed == readAll(packPath), "the en.json beside the program is not the shipped one");
    }

    // The program reads the file through LangHelper as it ships.
    void englishPackLoads_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("english");
        QTest::newRow("no-device tab") << "wsb"
                                       << "No device";
        QTest::newRow("tray quit") << "quit"
                                   << "Quit";
        QTest::newRow("settings menu") << "rjsz"
                                       << "Settings";
        QTest::newRow("language name") << "i18n_en-AU"
                                       << "English (Australia)";
        QTest::newRow("apostrophe") << "fwqsj"
                                    << "The server time and the computer's local time do not match!";
    }
    void englishPackLoads()
    {
        QFETCH(QString, key);
        QFETCH(QString, english);
        LangHelper::loadLangJson(QStringLiteral(CORVANE_PROGRAM_DIR "/config/language/"),
                                 QStringLiteral("en"));
        // The default is Chinese, so a key that falls back to it cannot equal the expected
        // English.
        QCOMPARE(LangHelper::getUIString(key, QStringLiteral("默认")), english);
    }

    // Every text lupdate finds is translated in en.ts, and the compiled
    // translation in the program's resources gives it in English.
    void translationsCoverEveryText()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString found = dir.filePath(QStringLiteral("found.ts"));
        QProcess lupdate;
        // Its warnings about qualified names are noise here.
        lupdate.setStandardOutputFile(QProcess::nullDevice());
        lupdate.setStandardErrorFile(QProcess::nullDevice());
        // Writes a fresh .ts file into the temporary folder instead of updating en.ts, so the list
        // holds just the texts now in the sources and the source tree stays unchanged.
        lupdate.start(QStringLiteral(CORVANE_LUPDATE),
                      {QStringLiteral("-silent"), QStringLiteral("-no-obsolete"),
                       QStringLiteral("-locations"), QStringLiteral("absolute"),
                       sourceDir() + QStringLiteral("/src"), QStringLiteral("-ts"), found});
        QVERIFY(lupdate.waitForFinished(60000));
        QCOMPARE(lupdate.exitCode(), 0);
        const QVector<Message> texts = readTs(readAll(found));
        QVERIFY2(texts.size() > 200, "lupdate found too few texts");

        QMap<QPair<QString, QString>, Message> english;
        for (const Message& m :
             readTs(readAll(sourceDir() + QStringLiteral("/src/App/resource/translations/en.ts"))))
            english.insert({m.context, m.source}, m);
        QStringList missing;
        // lupdate writes file names relative to found.ts, so the report resolves each against the
        // temporary folder before making it relative to the source folder.
        for (const Message& text : texts) {
            const Message m = english.value({text.context, text.source});
            // Three things count as missing: no entry or a blank translation, a type mark such as
            // "unfinished", and Chinese left in the translation.
            if (m.translation.trimmed().isEmpty() || !m.type.isEmpty() || UiTextScan::hasHan(m.translation))
                missing << QStringLiteral("  %1 | \"%2\"  (%3)")
                               .arg(text.context, text.source,
                                    QDir(sourceDir())
                                        .relativeFilePath(QDir(dir.path()).absoluteFilePath(text.location)));
        }
        QVERIFY2(missing.isEmpty(),
                 qPrintable(
                     QStringLiteral("texts without English in src/App/resource/translations/en.ts (context | "
                                    "source); run lupdate on src into it and translate them:\n") +
                     missing.join(QLatin1Char('\n'))));

        QUIHelper::setTranslator(QStringLiteral("en"));
        QStringList untranslated;
        for (const Message& text : texts) {
            const QString shown = QCoreApplication::translate(text.context.toUtf8().constData(),
                                                              text.source.toUtf8().constData());
            // translate() returns the source text itself when it finds no translation, so Chinese
            // in the result shows the gap. A source text without Chinese is checked against en.ts
            // only.
            if (UiTextScan::hasHan(shown))
                untranslated << text.context + QStringLiteral(" | ") + text.source;
        }
        QVERIFY2(untranslated.isEmpty(),
                 qPrintable("the compiled en.qm lacks: " + untranslated.join(QStringLiteral("; "))));
    }
};

CORVANE_TEST_MAIN(TestEnglishTexts)
#include "tst_englishtexts.moc"
