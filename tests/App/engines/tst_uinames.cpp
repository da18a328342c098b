/*
 * Checks the translated names and texts shown in the UI, first with an English translator and
 * English texts loaded, then after both are taken away. The test functions share one temporary
 * application directory, one translator and the program-wide UI texts and dictionary, so their
 * order matters. The last function leaves Chinese texts and a shorter model list behind, and the
 * English dictionary rows would fail if they ran after it.
 */
#include "AppDirScope.h"
#include "TestMain.h"

#include "LangHelper.h"
#include "config/UiNames.h"

#include <QComboBox>
#include <QSettings>
#include <QTranslator>

#include <memory>

class TestUiNames : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::AppDirScope> app;
    QTranslator english;

    // The slash is added because folder and language are simply joined: "en" becomes
    // ".../config/language/en.json".
    void loadUiTexts(const QString& lang, const QByteArray& json)
    {
        const QString folder = app->makeDir("/config/language") + "/";
        QVERIFY(TestSupport::writeFile(folder + lang + ".json", json));
        LangHelper::loadLangJson(folder, lang);
    }
    // The local QSettings writes its file when it is destroyed, so the new list is on disk once
    // this returns.
    void setModels(const QString& models)
    {
        QSettings settings(app->filePath("/config/quillet.ini"), QSettings::IniFormat);
        settings.setValue("Setting/ManualModels", models);
    }

private slots:
    void initTestCase()
    {
        app = std::make_unique<TestSupport::AppDirScope>();
        // A failure here ends initTestCase, and Qt Test then skips the test functions.
        QVERIFY(english.load(QString::fromLocal8Bit(qgetenv("CORVANE_ENGINES_QM"))));
        QCoreApplication::installTranslator(&english);
        loadUiTexts("en", R"({"mouse": "Mouse", "keyboard": "Keyboard", "greeting": "Hello"})");
        setModels("VM10,VM20");
    }
    void cleanupTestCase()
    {
        QCoreApplication::removeTranslator(&english);
        app.reset();
    }

    // The base selects the group a code belongs to: code 2 is "Digital light" under base 0 but
    // "Website" under 2000. Codes may be negative. A text without a translation comes back as its
    // source text, while a code without a name gives an empty string.
    void functionNames_data()
    {
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("voice typing") << 1000 << 7 << "Voice typing";
        QTest::newRow("M key") << 1000 << 5 << "M key";
        QTest::newRow("air mouse action") << 1000 << -1 << "Flying mouse";
        QTest::newRow("laser mode") << 0 << 2 << "Digital light";
        QTest::newRow("air mouse mode") << 0 << -2 << "Flying mouse";
        QTest::newRow("target kind") << 2000 << 2 << "Website";
        QTest::newRow("no English: source text") << 1000 << 1 << "录音";
        QTest::newRow("chat, no English") << 1000 << 22 << "对话";
        QTest::newRow("recording has no name") << 1000 << 0 << "";
        QTest::newRow("AI page has no name") << 1000 << 21 << "";
        QTest::newRow("no such mode") << 0 << 3 << "";
    }
    void functionNames()
    {
        QFETCH(int, base);
        QFETCH(int, code);
        QFETCH(QString, name);
        QCOMPARE(functionTypeName(base, code), name);
    }

    void namesStayAfterALanguageChange()
    {
        QCoreApplication::removeTranslator(&english);
        // Proves that the translator is really gone, so the English name below can only come from
        // what was kept earlier.
        QCOMPARE(QCoreApplication::translate("TUI", "语音打字"), QStringLiteral("语音打字"));
        QCOMPARE(functionTypeName(1000, 7), QStringLiteral("Voice typing"));
        QCoreApplication::installTranslator(&english);
    }

    // Items keep the order of the given codes, and code 0, which has no name, still gets an item
    // with empty text. Index and code differ, so the code travels as item data: index 2 carries 9.
    void comboItems()
    {
        QComboBox box;
        fillFunctionTypeCombo(&box, 1000, {16, 0, 9});
        QCOMPARE(box.count(), 3);
        QCOMPARE(box.itemText(0), QStringLiteral("Voice search"));
        QCOMPARE(box.itemText(1), QString());
        QCOMPARE(box.itemText(2), QStringLiteral("Screenshot translation"));
        QCOMPARE(box.itemData(2).toInt(), 9);
        QVERIFY(box.itemIcon(0).isNull());
    }

    void dictionary_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty key") << ""
                                   << "";
        QTest::newRow("product type") << "KEY_PRODUCT_MOUSE"
                                      << "Mouse";
        QTest::newRow("keyboard") << "KEY_PRODUCT_KEYBOARD"
                                  << "Keyboard";
        QTest::newRow("manual address") << "KEY_MANUAL_VM20"
                                        << "https://manual.test/en/vm20.html";
        QTest::newRow("plain UI text") << "greeting"
                                       << "Hello";
        QTest::newRow("neither") << "KEY_NOT_THERE"
                                 << "KEY_NOT_THERE";
    }
    // The dictionary is loaded again for each row, so a repeated load must give the same texts. A
    // key found nowhere comes back unchanged.
    void dictionary()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        loadUiDictionary();
        QCOMPARE(uiDictionaryText(key), text);
    }

    // Goes from English to Chinese in two steps: the sources change first, and the dictionary
    // follows only when it is loaded again.
    void refreshAfterALanguageChange()
    {
        loadUiDictionary();
        QCoreApplication::removeTranslator(&english);
        loadUiTexts("zh", R"({"keyboard": "键盘Z"})");
        // Until the refresh the dictionary keeps the earlier language.
        QCOMPARE(uiDictionaryText("KEY_PRODUCT_MOUSE"), QStringLiteral("Mouse"));

        // VM10 leaves the list, so the next load writes no entry for it and its English address
        // stays.
        setModels("VM20");
        loadUiDictionary();
        QCOMPARE(uiDictionaryText("KEY_PRODUCT_MOUSE"), QStringLiteral("鼠标"));
        QCOMPARE(uiDictionaryText("KEY_PRODUCT_KEYBOARD"), QStringLiteral("键盘Z"));
        // Without an address in the translation the key itself stands.
        QCOMPARE(uiDictionaryText("KEY_MANUAL_VM20"), QStringLiteral("KEY_MANUAL_VM20"));
        // A refresh replaces entries and removes none.
        QCOMPARE(uiDictionaryText("KEY_MANUAL_VM10"), QStringLiteral("https://manual.test/en/vm10.html"));
        // Unlike the VM10 address, a plain UI text is not kept: the Chinese file has no
        // "greeting", so the key is returned.
        QCOMPARE(uiDictionaryText("greeting"), QStringLiteral("greeting"));
        QCoreApplication::installTranslator(&english);
    }
};

CORVANE_TEST_GUI_MAIN(TestUiNames)
#include "tst_uinames.moc"
