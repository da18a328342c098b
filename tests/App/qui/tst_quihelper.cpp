/*
 * Checks the helpers that change state for the whole process, such as locale codec, style sheet,
 * palette and translator, together with the JSON reader and the message box calls. cleanup() puts
 * handler, main widget, style sheet and palette back after each case; a translator stays in place
 * until another replaces it. Box calls are tested in two ways: with a handler that answers in
 * place of a box, and with a real modal box that onceModal() operates while the call blocks.
 */
#include "LogCollector.h"
#include "ModalHelper.h"
#include "TestMain.h"
#include "TestSupport.h"
#include "qui/ui/QUIHelper.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTextCodec>

namespace {

// Taken from the source tree, so the tests need the sources at hand when they run.
QString fixture(const QString& name)
{
    return TestSupport::sourceDir() + QStringLiteral("/tests/App/qui/fixtures/") + name;
}

// Asks the installed translators for one fixed text. When none of them has it, the Chinese source
// text comes back, and the cases use that to see that no translation is active. The %1 is left
// unfilled.
QString countdownText()
{
    return QCoreApplication::translate("TNotify", "   对话框%1秒内会关闭");
}

} // namespace

class TestQuiHelper : public QObject
{
    Q_OBJECT

    QPalette m_startPalette;

private slots:
    // Saved before a case can change it. cleanup() restores it, and styleSheet() uses it as the
    // expected value where no palette may be set.
    void initTestCase() { m_startPalette = qApp->palette(); }

    // Undoes process-wide settings. The handler in handlerAnswersWithoutABox() captures local
    // variables by reference, and the main widget in modalBoxOverTheMainWindow() lives on the
    // stack, so neither may be reachable once the next case starts.
    void cleanup()
    {
        QUIHelper::setMessageBoxHandler(nullptr);
        AppHelper::instance()->setMainWidget(nullptr);
        qApp->setStyleSheet(QString());
        qApp->setPalette(m_startPalette);
    }

    void utf8Codec()
    {
        // Starts from another codec so that the call with false can be seen to change nothing.
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
        QUIHelper::setUtf8Codec(false);
        QCOMPARE(QTextCodec::codecForLocale()->name(), QByteArray("ISO-8859-1"));
        QUIHelper::setUtf8Codec(true);
        QCOMPARE(QTextCodec::codecForLocale()->name(), QByteArray("UTF-8"));
        // The literal's bytes are UTF-8 and fromLocal8Bit() decodes with the locale codec, so this
        // comes out right only after the switch.
        QCOMPARE(QString::fromLocal8Bit("设备"), QStringLiteral("设备"));
    }

    void styleSheet_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QColor>("button"); // invalid: the palette stays
        QTest::newRow("palette rule") << "palette.qss"
                                      << "QPalette{background:#F3F3F3;}\nQPushButton{color: #123456;}\n"
                                      << QColor("#F3F3F3");
        QTest::newRow("no palette rule") << "plain.qss"
                                         << "QLabel{color: red;}\n"
                                         << QColor();
        // The expected sheet stops where the NUL byte stands in the fixture; what follows it must
        // not reach the application.
        QTest::newRow("text ends at a NUL byte") << "nul.qss"
                                                 << "QLabel{color: blue;}\n"
                                                 << QColor();
        // The blank after the brace moves the colour away from where the first row has it. The
        // sheet is applied all the same, but the palette isn't changed.
        QTest::newRow("palette rule without its colour at the place")
            << "badpalette.qss"
            << "QPalette{ background: #F3F3F3; }\nQLabel{color: green;}\n"
            << QColor();
    }
    void styleSheet()
    {
        QFETCH(QString, file);
        QFETCH(QString, sheet);
        QFETCH(QColor, button);
        QUIHelper::setStyle(fixture(file));
        QCOMPARE(qApp->styleSheet(), sheet);
        // An invalid colour in the row means the button colour must still be the one saved at the
        // start.
        const QColor expected = button.isValid() ? button : m_startPalette.color(QPalette::Button);
        QCOMPARE(qApp->palette().color(QPalette::Button), expected);
        if (button.isValid()) {
            // The palette Qt derives from a button colour.
            for (QPalette::ColorRole role :
                 {QPalette::Window, QPalette::Light, QPalette::Dark, QPalette::Mid})
                QCOMPARE(qApp->palette().color(role), QPalette(button).color(role));
        }
    }

    // Sets a style that works first, so that both sheet and palette have something to lose. A file
    // that doesn't exist must leave the two of them as they were, not clear them.
    void missingStyleFileChangesNothing()
    {
        QUIHelper::setStyle(fixture("palette.qss"));
        const QPalette before = qApp->palette();
        QUIHelper::setStyle(fixture("absent.qss"));
        QCOMPARE(qApp->styleSheet(), QString::fromUtf8(TestSupport::readFile(fixture("palette.qss"))));
        QCOMPARE(qApp->palette(), before);
    }

    // The steps build on each other, and each one checks the text left by the calls so far. A name
    // without a resource leaves the previous language active, while a resource that can't be
    // loaded leads back to the Chinese source text, because the old translator is removed first.
    void translators()
    {
        const QString chinese = QStringLiteral("   对话框%1秒内会关闭");
        QCOMPARE(countdownText(), chinese);

        QUIHelper::setTranslator(QStringLiteral("en"));
        QCOMPARE(countdownText(), QStringLiteral("   The dialog closes in %1 s"));

        // The second language replaces the first.
        QUIHelper::setTranslator(QStringLiteral("cn_t"));
        QCOMPARE(countdownText(), QStringLiteral("   對話框%1秒內會關閉"));

        // No resource for the language: the translator in place stays.
        QUIHelper::setTranslator(QStringLiteral("klingon"));
        QCOMPARE(countdownText(), QStringLiteral("   對話框%1秒內會關閉"));

        // A resource that is not a translation: the old translator is gone, the
        // new one is not installed.
        QUIHelper::setTranslator(QStringLiteral("broken"));
        QCOMPARE(countdownText(), chinese);

        QUIHelper::setTranslator(QStringLiteral("japanese"));
        QCOMPARE(countdownText(), QStringLiteral("   ダイアログは%1秒後に閉じます"));
    }

    void everyCarriedLanguageLoads()
    {
        const QStringList languages{"en",      "cn_t",   "japanese", "korean",     "german", "spanish",
                                    "italian", "arabic", "hebrew",   "indonesian", "thai",   "turkish"};
        for (const QString& language : languages) {
            QUIHelper::setTranslator(language);
            QVERIFY2(countdownText() != QStringLiteral("   对话框%1秒内会关闭"), qPrintable(language));
            // The placeholder must survive translation, since the seconds are put in its place.
            QVERIFY2(countdownText().contains(QStringLiteral("%1")), qPrintable(language));
        }
    }

    // Each failure gives an empty string, and the log tells them apart: nothing for a missing
    // file, one line for a file that can't be opened, one for broken JSON. takeLog() is called
    // after each step so that its lines aren't counted in the next.
    void jsonText()
    {
        TestSupport::TempAppDir dir;
        TestSupport::installLogCollector();
        QCOMPARE(QUIHelper::readJsonText(dir.filePath("absent.json")), QString());
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(), "Failed to"), 0);

        // A folder of that name passes a check for existence but can't be opened for reading,
        // which reaches the second kind of failure without changing file permissions.
        QDir().mkpath(dir.filePath("folder.json")); // exists, cannot be read as a file
        QCOMPARE(QUIHelper::readJsonText(dir.filePath("folder.json")), QString());
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(),
                                         "Failed to open file:" + dir.filePath("folder.json")),
                 1);

        QVERIFY(TestSupport::writeFile(dir.filePath("bad.json"), "{\"a\": "));
        QCOMPARE(QUIHelper::readJsonText(dir.filePath("bad.json")), QString());
        QCOMPARE(TestSupport::countLines(TestSupport::takeLog(),
                                         "Failed to parse JSON document:" + dir.filePath("bad.json")),
                 1);

        QVERIFY(
            TestSupport::writeFile(dir.filePath("pack.json"), R"({"i18n_ok":"好","groups":{"a":[1,2]}})"));
        // The text is parsed and written out anew, not passed through: it comes back indented,
        // with "groups" ahead of "i18n_ok" because the keys are sorted, and with Chinese
        // characters unescaped.
        const QString text = QUIHelper::readJsonText(dir.filePath("pack.json"));
        QCOMPARE(text,
                 QStringLiteral("{\n    \"groups\": {\n        \"a\": [\n            1,\n            2\n"
                                "        ]\n    },\n    \"i18n_ok\": \"好\"\n}\n"));
    }

    // With a handler set, its return value becomes the answer of the call. A confirm box reaches
    // it as type 1, the same number the modal rows use.
    void handlerAnswersWithoutABox()
    {
        QString text;
        int type = -1;
        QUIHelper::setMessageBoxHandler([&](const QString& t, int ty) {
            text = t;
            type = ty;
            return 16384;
        });
        QCOMPARE(QUIHelper::showConfirmBox(QStringLiteral("记录类型不一致")), 16384);
        QCOMPARE(text, QStringLiteral("记录类型不一致"));
        QCOMPARE(type, 1);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // In the confirm rows the type isn't passed on; it only tells the test that a cancel button
    // must be visible.
    void modalBoxOverTheMainWindow_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("message, ok") << false << 0 << "btnOk" << 16384;
        QTest::newRow("error, close") << false << 2 << "btnMenu_Close" << 65536;
        QTest::newRow("confirmed") << true << 1 << "btnOk" << 16384;
        QTest::newRow("confirm cancelled") << true << 1 << "btnCancel" << 65536;
        QTest::newRow("confirm closed") << true << 1 << "btnMenu_Close" << 65536;
    }
    void modalBoxOverTheMainWindow()
    {
        QFETCH(bool, confirm);
        QFETCH(int, type);
        QFETCH(QString, button);
        QFETCH(int, result);

        QWidget mainWindow;
        AppHelper::instance()->setMainWidget(&mainWindow);
        bool checked = false;
        // The checks run while the box is on screen, and their outcome is kept in a bool. A
        // QVERIFY in here would return from the lambda before the click, and the box would stay
        // open with the call below still waiting.
        onceModal([&](QUIMessageBox* box) {
            const Qt::WindowFlags flags = box->windowFlags();
            // Over a main window the box is its child and doesn't stay on top of other windows,
            // whereas the box built without a parent in tst_messagebox.cpp does.
            checked = box->parentWidget() == &mainWindow && flags.testFlag(Qt::Window) &&
                      flags.testFlag(Qt::FramelessWindowHint) && !flags.testFlag(Qt::WindowStaysOnTopHint) &&
                      box->findChild<QLabel*>("labInfo")->text() == QStringLiteral("hello") &&
                      box->findChild<QPushButton*>("btnCancel")->isVisible() == (type == 1) &&
                      box->findChild<QLabel*>("labTime")->text().isEmpty();
            box->findChild<QPushButton*>(button)->click();
        });
        const int answer = confirm ? QUIHelper::showConfirmBox(QStringLiteral("hello"))
                                   : QUIHelper::showMessageBox(QStringLiteral("hello"), type);
        QCOMPARE(answer, result);
        QVERIFY(checked);
    }
};

CORVANE_TEST_GUI_MAIN(TestQuiHelper)
#include "tst_quihelper.moc"
