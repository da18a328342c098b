// The main window as a person with an English system meets it, under Xvfb:
// start-up's language choice, the English pack installed beside the program
// and the compiled English translation; no Chinese in its tabs, widgets, tool
// tips, tray menu, main and developer menus; and, in a screenshot of the root
// window, a visible glyph in each of the five title buttons.
#include "../resource/UiTextScan.h"
#include "AppDirScope.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "config/UiNames.h"
#include "form/WebMainWindow.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "qui/control/ExTabBar.h"
#include "qui/control/ZTabBar.h"
#include "qui/ui/QUIHelper.h"
#include "startup/StartupSteps.h"
#include "util/AppHelper.h"

#include "LangHelper.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

#include <memory>

namespace {

// A null menu gives an empty list. Separators add empty texts, and a submenu adds its title but
// not its entries.
QStringList actionTexts(const QMenu* menu)
{
    QStringList texts;
    if (menu) {
        for (const QAction* action : menu->actions())
            texts << action->text();
    }
    return texts;
}

} // namespace

// Two windows are compared, one built for a user and one for a developer. Both are made once in
// initTestCase and only read afterwards, so the test functions don't depend on each other.
class TestEnglishWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::AppDirScope> m_appDir;
    std::unique_ptr<WebMainWindow> m_user;
    std::unique_ptr<WebMainWindow> m_developer;

    // The flag is program-wide and is set before construction, so that the window is built for the
    // wanted kind of person. The caller has to set it back afterwards.
    static std::unique_ptr<WebMainWindow> makeWindow(bool developer)
    {
        Configurations::instance().enableDebugUI = developer;
        auto window = std::make_unique<WebMainWindow>();
        // The unique_ptr owns the window. Deletion on close would leave it with a dangling pointer
        // and lead to a second delete.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        return window;
    }

    // What the window shows in one place.
    QStringList texts(const WebMainWindow* window, const QString& where) const
    {
        // An unknown place leaves the list empty, which noChineseText reports as too few texts.
        QStringList texts;
        if (where == QLatin1String("tabs")) {
            for (int i = 0; i < window->tabBar()->count(); ++i)
                texts << window->tabBar()->tabText(i);
        } else if (where == QLatin1String("tool tips")) {
            // findChildren goes through all levels, so nested widgets are covered too, whether
            // they are visible or not.
            for (const QWidget* widget : window->findChildren<QWidget*>())
                texts << widget->toolTip();
        } else if (where == QLatin1String("labels and buttons")) {
            for (const QLabel* label : window->findChildren<QLabel*>())
                texts << label->text();
            for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
                texts << button->text();
        } else if (where == QLatin1String("tray menu")) {
            texts = actionTexts(window->trayMenu());
        } else if (where == QLatin1String("settings menu")) {
            texts = actionTexts(window->mainMenu());
        } else if (where == QLatin1String("developer menu")) {
            texts = actionTexts(window->debugMenu());
        } else if (where == QLatin1String("window title")) {
            texts << window->windowTitle();
        }
        return texts;
    }

private slots:
    void initTestCase()
    {
        m_appDir = std::make_unique<TestSupport::AppDirScope>();
        m_appDir->makeDir(QStringLiteral("/config"));
        Configurations::instance().load();
        // Start-up's order: the UI language from the system's locale, the
        // English pack beside the program, the compiled translation.
        const QString language = StartupSteps::chooseUiLanguage();
        QCOMPARE(language, QStringLiteral("en"));
        // The pack comes from the program's own directory, not from the temporary application
        // directory, so the installed texts are what is tested.
        LangHelper::loadLangJson(QStringLiteral(CORVANE_PROGRAM_DIR "/config/language/"), language);
        QUIHelper::setTranslator(language);
        // Comes after the pack and the translator, because the dictionary takes its texts from
        // what is loaded at this moment.
        loadUiDictionary();
        StartupSteps::setApplicationFont(language);

        // The windows are built last, so their constructors already find the English texts and the
        // font.
        m_user = makeWindow(false);
        m_developer = makeWindow(true);
        Configurations::instance().enableDebugUI = false;
        // Only the user's window is shown. The developer's window is read without being on screen,
        // so it can't cover the buttons in the screenshot.
        m_user->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_user.get()));
    }
    void cleanupTestCase()
    {
        // The windows go before the application directory they were created with.
        m_user.reset();
        m_developer.reset();
        m_appDir.reset();
    }

    // Two windows times seven places give 14 rows. The minimum guards against an empty success:
    // with no texts collected, the search for Chinese would find nothing and pass.
    void noChineseText_data()
    {
        QTest::addColumn<bool>("developer");
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("atLeast"); // texts that must be there
        for (const bool developer : {false, true}) {
            const char* who = developer ? "developer" : "user";
            QTest::addRow("%s: tabs", who) << developer << "tabs" << (developer ? 2 : 1);
            QTest::addRow("%s: tool tips", who) << developer << "tool tips" << 1;
            QTest::addRow("%s: labels and buttons", who) << developer << "labels and buttons" << 5;
            QTest::addRow("%s: tray menu", who) << developer << "tray menu" << 3;
            QTest::addRow("%s: settings menu", who) << developer << "settings menu" << 4;
            QTest::addRow("%s: developer menu", who) << developer << "developer menu" << 12;
            QTest::addRow("%s: window title", who) << developer << "window title" << 1;
        }
    }
    void noChineseText()
    {
        QFETCH(bool, developer);
        QFETCH(QString, where);
        QFETCH(int, atLeast);
        QStringList shown = texts(developer ? m_developer.get() : m_user.get(), where);
        // Separators and buttons with only an icon have empty texts, which must not count towards
        // the minimum.
        shown.removeAll(QString());
        QVERIFY2(shown.size() >= atLeast, qPrintable(shown.join(" | ")));
        // All offending texts are collected first, so one failure message names them together.
        QStringList chinese;
        for (const QString& text : shown) {
            if (UiTextScan::hasHan(text))
                chinese << text;
        }
        QVERIFY2(chinese.isEmpty(), qPrintable(where + ": " + chinese.join(" | ")));
    }

    // Pins the exact wording, which the search for Chinese can't do: a wrong English text would
    // pass there.
    void noDeviceTab()
    {
        QCOMPARE(m_user->tabBar()->count(), 1);
        QCOMPARE(m_user->tabBar()->tabText(0), QStringLiteral("No device"));
        QCOMPARE(actionTexts(m_user->trayMenu()).first(), QStringLiteral("Open"));
        QCOMPARE(actionTexts(m_user->mainMenu()).first(), QStringLiteral("Settings"));
    }

    // The root window as the X server shows it: each of the five title
    // buttons has its glyph drawn, not a blank button.
    void fiveGlyphsOnScreen_data()
    {
        QTest::addColumn<QString>("button");
        for (const char* name : {"tbnMenu", "btnRefresh", "btnMin", "btnMax", "btnExit"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void fiveGlyphsOnScreen()
    {
        QFETCH(QString, button);
        // Static, so the first row takes the screenshot and the later rows reuse it. If loading
        // fails the image stays null, and the next row tries again.
        static QImage screen;
        if (screen.isNull()) {
            m_user->raise();
            // Gives the X server and the window time to finish raising and painting before the
            // picture is taken.
            QTest::qWait(300);
            QCoreApplication::processEvents();
            const QString file = QDir::home().filePath(QStringLiteral("main-window-en.png"));
            QProcess import;
            import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
            // False as well when the import program can't be started.
            QVERIFY(import.waitForFinished(30000));
            QCOMPARE(import.exitCode(), 0);
            QVERIFY(screen.load(file));
            qInfo("root window: %s", qPrintable(file));
        }
        auto* widget = m_user->rightPanel()->findChild<QAbstractButton*>(button);
        QVERIFY(widget);
        QVERIFY(widget->isVisible());
        // Widget coordinates are logical while the screenshot has device pixels. With a ratio of
        // 2, a 20x20 button at (100, 10) covers 40x40 pixels from (200, 20).
        const QRect area(widget->mapToGlobal(QPoint(0, 0)) * widget->devicePixelRatioF(),
                         widget->size() * widget->devicePixelRatioF());
        // Also ensures that the pixel reads below stay inside the image.
        QVERIFY(screen.rect().contains(area));
        // The button's background is its corner; the glyph is what differs.
        const QColor background = screen.pixelColor(area.topLeft() + QPoint(1, 1));
        int inked = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = screen.pixelColor(x, y);
                const int distance = qAbs(c.red() - background.red()) + qAbs(c.green() - background.green()) +
                                     qAbs(c.blue() - background.blue());
                // The distance adds up three channels, so it ranges from 0 to 765. On a white
                // background a grey of 200 gives 3 * 55 = 165 and counts, while a grey of 220
                // gives 105 and doesn't, which leaves out faint shading.
                inked += distance > 120 ? 1 : 0;
            }
        }
        // A blank button gives a count near 0. The low limit still accepts a thin glyph such as a
        // single short line.
        QVERIFY2(inked >= 12, qPrintable(QStringLiteral("%1 shows %2 glyph pixels").arg(button).arg(inked)));
    }
};

CORVANE_TEST_GUI_MAIN(TestEnglishWindow)
#include "tst_englishwindow.moc"
