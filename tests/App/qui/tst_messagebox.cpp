/*
 * Drives a QUIMessageBox through its child widgets, which are found by object name, and through
 * the value exec() returns. A case fills the box with setMessage() and then inspects it unshown,
 * shows it with show(), or runs it modally. For the modal cases an action is registered with
 * onceModal() before exec(), because exec() blocks until the box closes. The countdown is stepped
 * by hand through tick() where its text matters and left to the box's own timer where its result
 * matters.
 */
#include "ModalHelper.h"
#include "TestMain.h"
#include "TestSupport.h"
#include "util/IconHelper.h"

#include "LangHelper.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// The label must exist, since the result of findChild() is used without a check.
QString labelText(QUIMessageBox& box, const char* name)
{
    return box.findChild<QLabel*>(QLatin1String(name))->text();
}

QPushButton* button(QUIMessageBox& box, const QString& name)
{
    return box.findChild<QPushButton*>(name);
}

QString countdown(int seconds)
{
    return QStringLiteral("   对话框%1秒内会关闭").arg(seconds);
}

// Calls the countdown's slot by name, so a case doesn't have to wait a real second for each step.
// The slot must stay known to Qt's meta-object system under this name. A failure in here is
// recorded, but it returns only from this helper and the calling case runs on.
void tick(QUIMessageBox& box)
{
    QVERIFY(QMetaObject::invokeMethod(&box, "checkSec"));
}

// Delivers the event directly, without the event queue, so its effect is there on return. The
// local position is worked out anew each time because a drag moves the widget under the pointer.
// The value handed back through accepted is what sendEvent() returned, so it tells whether the
// event was taken.
void mouse(QWidget* target, QEvent::Type type, const QPoint& global, Qt::MouseButton button,
           Qt::MouseButtons buttons, bool* accepted = nullptr)
{
    QMouseEvent event(type, target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    const bool delivered = QCoreApplication::sendEvent(target, &event);
    if (accepted)
        *accepted = delivered;
}

} // namespace

class TestMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void types_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("iconSheet");
        QTest::addColumn<bool>("cancelHidden");
        QTest::newRow("message") << 0 << "消息: "
                                 << "border-image: url(:/quillet/ui/resource/icon2.png);" << true;
        QTest::newRow("confirm") << 1 << "确认: "
                                 << "border-image:url(:/resource/image/messageBox/msg_question.png);"
                                 << false;
        QTest::newRow("error") << 2 << "错误: "
                               << "border-image: url( :/resource/image/messageBox/msg_error.png);" << true;
        // A type outside 0 to 2 sets neither title nor icon, so a new box keeps both empty and its
        // cancel button stays available.
        QTest::newRow("unknown type 5 keeps the rest") << 5 << ""
                                                       << "" << false;
    }
    void types()
    {
        QFETCH(int, type);
        QFETCH(QString, title);
        QFETCH(QString, iconSheet);
        QFETCH(bool, cancelHidden);
        QUIMessageBox box;
        box.setMessage(QStringLiteral("设备已断开"), type);
        QCOMPARE(labelText(box, "labInfo"), QStringLiteral("设备已断开"));
        QCOMPARE(labelText(box, "labTitle"), title);
        QCOMPARE(box.windowTitle(), title);
        QCOMPARE(box.findChild<QLabel*>("labIcoMain")->styleSheet(), iconSheet);
        // The box is never shown here, so isVisible() would be false for every child. isHidden()
        // tells whether the button itself was hidden.
        QCOMPARE(button(box, "btnCancel")->isHidden(), cancelHidden);
        // No seconds were passed to setMessage(), so there is no countdown text.
        QVERIFY(labelText(box, "labTime").isEmpty());
    }

    // Button and title texts are looked up in the loaded language table. The table has no entry
    // for the error title, so that one falls back on the built-in Chinese text.
    void textsComeFromTheUiTable()
    {
        TestSupport::TempAppDir dir;
        QVERIFY(TestSupport::writeFile(dir.filePath("en.json"),
                                       R"({"confirm": "OK", "cancel": "Cancel", "message": "Note"})"));
        LangHelper::loadLangJson(dir.path() + "/", QStringLiteral("en"));
        QUIMessageBox box;
        box.setMessage(QStringLiteral("x"), 0);
        QCOMPARE(button(box, "btnOk")->text(), QStringLiteral("OK"));
        QCOMPARE(button(box, "btnCancel")->text(), QStringLiteral("Cancel"));
        QCOMPARE(labelText(box, "labTitle"), QStringLiteral("Note: "));
        box.setMessage(QStringLiteral("x"), 2);
        QCOMPARE(labelText(box, "labTitle"), QStringLiteral("错误: "));

        // Loads an empty table at the end, so the English texts don't stay behind for the cases
        // that follow.
        QVERIFY(TestSupport::writeFile(dir.filePath("en.json"), "{}"));
        LangHelper::loadLangJson(dir.path() + "/", QStringLiteral("en"));
    }

    void skinParts()
    {
        QUIMessageBox box;
        QCOMPARE(box.objectName(), QStringLiteral("QUIMessageBox"));
        QCOMPARE(box.property("form"), QVariant(true));
        QCOMPARE(box.findChild<QWidget*>("widgetTitle")->property("form"), QVariant(QStringLiteral("title")));
        QPushButton* close = button(box, "btnMenu_Close");
        QCOMPARE(close->text(), QString(QChar(IconHelper::GlyphClose)));
        QCOMPARE(close->focusPolicy(), Qt::NoFocus);
        QCOMPARE(close->minimumWidth(), 30);
        QCOMPARE(close->maximumWidth(), 30);
        QCOMPARE(box.findChild<QLabel*>("labIcoMain")->size(), QSize(30, 30));
        for (const char* name : {"btnOk", "btnCancel"}) {
            QPushButton* b = button(box, QLatin1String(name));
            QCOMPARE(b->minimumWidth(), 80);
            QCOMPARE(b->iconSize(), QSize(18, 18));
            QCOMPARE(b->focusPolicy(), Qt::StrongFocus);
            QVERIFY(!b->icon().isNull()); // the pictures are in the program's resources
        }
        QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(box.windowFlags() & Qt::WindowStaysOnTopHint);
    }

    // Closing from the title bar has to give the same result as cancel, so callers need not tell
    // the two apart.
    void results_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("result");
        QTest::newRow("ok") << "btnOk" << 16384;
        QTest::newRow("cancel") << "btnCancel" << 65536;
        QTest::newRow("title-bar close") << "btnMenu_Close" << 65536;
    }
    void results()
    {
        QFETCH(QString, name);
        QFETCH(int, result);
        QUIMessageBox box;
        box.setMessage(QStringLiteral("继续？"), 1, 30);
        // Registered before exec(), which returns only after this click has closed the box.
        onceModal([&](QUIMessageBox* shown) { button(*shown, name)->click(); });
        QCOMPARE(box.exec(), result);
        QVERIFY(!box.isVisible());
        // The countdown stopped with the box.
        const QString shown = labelText(box, "labTime");
        // A late tick on the closed box must leave the text as it was. With 30 seconds set, a
        // countdown still running would show one second less.
        tick(box);
        QCOMPARE(labelText(box, "labTime"), shown);
    }

    // Three seconds give three ticks: the text goes from 3 to 2 to 1, and the third tick closes
    // the box instead of showing 0. The box is opened with show(), so the case keeps control and
    // can tick by itself.
    void countsDownAndCloses()
    {
        QUIMessageBox box;
        box.setMessage(QStringLiteral("soon"), 0, 3);
        QCOMPARE(labelText(box, "labTime"), countdown(3));
        box.show();
        tick(box);
        QCOMPARE(labelText(box, "labTime"), countdown(2));
        tick(box);
        QCOMPARE(labelText(box, "labTime"), countdown(1));
        QVERIFY(box.isVisible());
        tick(box);
        QVERIFY(!box.isVisible());
    }

    // Here the box's own timer does the closing. The countdown sets no result, so exec() returns
    // the 0 that QDialog starts from. If the timer never fired, the guard would end the box with
    // -1 and the comparison would fail instead of hanging.
    void oneSecondCountdownClosesAtTheFirstTick()
    {
        QUIMessageBox box;
        box.setMessage(QStringLiteral("soon"), 1, 1);
        QCOMPARE(labelText(box, "labTime"), countdown(1));
        QTimer::singleShot(4000, &box, [&box] { box.done(-1); }); // guard only
        QCOMPARE(box.exec(), 0);
    }

    void countdownKeepsAResultSetMeanwhile()
    {
        QUIMessageBox box;
        box.setMessage(QStringLiteral("soon"), 1, 1);
        // Sets a result without closing the box. The countdown that closes it later must leave the
        // 7 in place.
        onceModal([](QUIMessageBox* shown) { shown->setResult(7); });
        QTimer::singleShot(4000, &box, [&box] { box.done(-1); }); // guard only
        QCOMPARE(box.exec(), 7);
    }

    void dragsTheFramelessBox()
    {
        QUIMessageBox box;
        box.setMessage(QStringLiteral("drag"), 0);
        box.move(100, 100);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Read after the window is on screen, because the window system may have placed it
        // somewhere other than the requested 100, 100.
        const QPoint start = box.pos();
        const QPoint grab = box.mapToGlobal(QPoint(20, 10));
        bool consumed = false;
        mouse(&box, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton, &consumed);
        QVERIFY(consumed);
        // A move event has no button of its own; the held left button is given in the last
        // argument. The box must follow by the same 30 and 40 pixels.
        mouse(&box, QEvent::MouseMove, grab + QPoint(30, 40), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(box.pos(), start + QPoint(30, 40));
        mouse(&box, QEvent::MouseButtonRelease, grab + QPoint(30, 40), Qt::LeftButton, Qt::NoButton,
              &consumed);
        QVERIFY(consumed);
        // Released: a move no longer drags.
        mouse(&box, QEvent::MouseMove, grab + QPoint(90, 90), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(box.pos(), start + QPoint(30, 40));
    }
};

CORVANE_TEST_GUI_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
