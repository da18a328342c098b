/*
 * Tests the two lookups between language spellings: browserLocaleFor turns a language code into a
 * browser locale, and languageCodeForName turns a stored name into a code. They can follow one
 * another: "korean" gives "kor", which gives "ko". Both return text they have no entry for
 * unchanged, so the tables mix known entries with such text.
 */
#include "TestMain.h"
#include "config/language/LanguageNameMaps.h"

class TestLanguageNames : public QObject
{
    Q_OBJECT

    using Rows = QList<QPair<QString, QString>>;
    // One row per pair, named after its first text.
    static void addRows(const Rows& rows)
    {
        // A row named after an empty text could not be told from others in the output, so it is
        // shown as <empty>.
        for (const auto& row : rows)
            QTest::newRow(qPrintable(row.first.isEmpty() ? QStringLiteral("<empty>") : row.first))
                << row.first << row.second;
    }

private slots:
    void browserLocale_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("locale");
        // The input "jp" becomes "ja", while "ja" itself is no known code and passes through.
        // Matching is case-sensitive, so "ZH" does not become "zh-CN".
        const Rows rows = {
            {"zh", "zh-CN"},
            {"cht", "zh-TW"},
            {"en", "en-US"},
            {"jp", "ja"},
            {"kor", "ko"},
            {"tr", "tr"},
            {"de", "de"},
            {"th", "th"},
            {"spa", "es"},
            {"id", "id"},
            {"he", "he"},
            {"vie", "vi"},
            // no entry: unchanged
            {"fr", "fr"},
            {"", ""},
            {"ZH", "ZH"},
            {"ja", "ja"},
        };
        addRows(rows);
    }
    void browserLocale()
    {
        QFETCH(QString, code);
        QFETCH(QString, locale);
        QCOMPARE(browserLocaleFor(code), locale);
    }

    void storedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        // Codes such as "zh" and "en" come back as they are, so a value that already holds a code
        // can be passed in again.
        const Rows rows = {
            {"cn", "zh"},
            {"korean", "kor"},
            {"turkish", "tr"},
            {"cn_t", "cht"},
            {"japanese", "jp"},
            {"german", "de"},
            {"italian", "it"},
            {"spanish", "spa"},
            {"thai", "th"},
            {"hebrew", "he"},
            {"arabic", "ara"},
            {"indonesian", "id"},
            // exact keys only
            {"CN", "CN"},
            {"Korean", "Korean"},
            {"zh", "zh"},
            {"en", "en"},
            {"", ""},
        };
        addRows(rows);
    }
    void storedNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, code);
        QCOMPARE(languageCodeForName(name), code);
    }
};

CORVANE_TEST_MAIN(TestLanguageNames)
#include "tst_languagenames.moc"
