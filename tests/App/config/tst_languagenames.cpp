#include "TestMain.h"
#include "config/language/LanguageNameMaps.h"

class TestLanguageNames : public QObject
{
    Q_OBJECT

private slots:
    void browserLocale_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("locale");
        const QList<QPair<QString, QString>> rows = {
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
        for (const auto& row : rows)
            QTest::newRow(qPrintable(row.first.isEmpty() ? QStringLiteral("<empty>") : row.first))
                << row.first << row.second;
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
        const QList<QPair<QString, QString>> rows = {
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
        for (const auto& row : rows)
            QTest::newRow(qPrintable(row.first.isEmpty() ? QStringLiteral("<empty>") : row.first))
                << row.first << row.second;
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
