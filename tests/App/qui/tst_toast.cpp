/*
 * Checks the single shared Toast and its ToastDlg: show() sets text and background and starts the
 * hide timer, or returns 0 while suppressed. Since the instance carries its state from one test to
 * the next, init() resets suppression and visibility. The timing tests wait in the event loop,
 * because hiding depends on a timer firing there.
 */
#include "TestMain.h"
#include "qui/control/Toast.h"

#include <QLabel>
#include <QMouseEvent>

namespace {

// The Active group is named explicitly, because the dialog is shown without being activated and
// the current group might be another one.
QColor background(const ToastDlg* dlg)
{
    return dlg->palette().color(QPalette::Active, QPalette::Window);
}

// Sends a release with no press before it, which is enough because the dialog reacts to the
// release. Delivery is synchronous, so the event can live on the stack.
void releaseOn(QWidget* widget)
{
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

} // namespace

class TestToast : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test, as an earlier one may have left the shared dialog on screen or
    // suppression switched on.
    void init()
    {
        Toast::instance()->setSuppressed(false);
        Toast::instance()->dialog()->hide();
    }

    void colours_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QColor>("colour");
        // Types 0 and 1 have colours of their own. Type 2 and values outside the range, such as 3
        // and -1, take the error colour.
        QTest::newRow("info") << 0 << QColor(153, 153, 153, 200);
        QTest::newRow("warning") << 1 << QColor(254, 170, 51, 200);
        QTest::newRow("error") << 2 << QColor(255, 81, 81, 200);
        QTest::newRow("3 is an error") << 3 << QColor(255, 81, 81, 200);
        QTest::newRow("-1 is an error") << -1 << QColor(255, 81, 81, 200);
    }
    void colours()
    {
        QFETCH(int, type);
        QFETCH(QColor, colour);
        const int id = Toast::instance()->show(type, QStringLiteral("设备扫描完成"), 2000);
        QVERIFY(id != 0);
        ToastDlg* dlg = Toast::instance()->dialog();
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->text(), QStringLiteral("设备扫描完成"));
        QCOMPARE(background(dlg), colour);
    }

    void windowNeverTakesFocus()
    {
        ToastDlg* dlg = Toast::instance()->dialog();
        // This attribute lets a notice appear without taking the keyboard from the window in use.
        QVERIFY(dlg->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(dlg->windowFlags() & Qt::Tool);
        QVERIFY(dlg->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(dlg->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("提示!"));
    }

    void sameTextAgainRestartsTheTime()
    {
        Toast* toast = Toast::instance();
        toast->show(1, "again", 300);
        QTest::qWait(200);
        // Called at about 200 ms, this moves the end from 300 to about 500 ms. The check at about
        // 400 ms would find the dialog hidden if the first timer still counted.
        QVERIFY(toast->show(1, "again", 300) != 0);
        QTest::qWait(200); // past the first call's end
        QVERIFY(toast->dialog()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!toast->dialog()->isVisible(), 3000);
    }

    void secondNoticeReplacesTheFirst()
    {
        Toast* toast = Toast::instance();
        toast->show(0, "first", 60);
        const int second = toast->show(2, "second", 400);
        QVERIFY(second != 0);
        QCOMPARE(toast->dialog()->text(), QStringLiteral("second"));
        QCOMPARE(background(toast->dialog()), QColor(255, 81, 81, 200));
        // The first notice's time no longer counts.
        QTest::qWait(150);
        QVERIFY(toast->dialog()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!toast->dialog()->isVisible(), 3000);
    }

    void zeroTimeHidesOnTheNextPass()
    {
        Toast::instance()->show(0, "blink", 0);
        // Even with zero time the dialog is visible right after show(), because the timer can fire
        // only once the event loop runs, as it does in the next check.
        QVERIFY(Toast::instance()->dialog()->isVisible());
        QTRY_VERIFY(!Toast::instance()->dialog()->isVisible());
    }

    void suppressedShowsNothing()
    {
        Toast* toast = Toast::instance();
        toast->show(1, "on screen", 300);
        toast->setSuppressed(true);
        // A suppressed call returns 0 and leaves the notice on screen untouched, both its text and
        // its colour.
        QCOMPARE(toast->show(2, "hidden start", 2000), 0);
        QCOMPARE(toast->dialog()->text(), QStringLiteral("on screen"));
        QCOMPARE(background(toast->dialog()), QColor(254, 170, 51, 200));
        // The running timer keeps running.
        QTRY_VERIFY_WITH_TIMEOUT(!toast->dialog()->isVisible(), 3000);
        toast->setSuppressed(false);
        // Lets pending events run, to show that the refused notice was dropped and not kept for
        // later.
        QTest::qWait(20);
        QVERIFY(!toast->dialog()->isVisible());
    }

    void releaseOnTheCloseLabelHides()
    {
        Toast* toast = Toast::instance();
        toast->show(0, "click me", 10000);
        // A release on the text label must leave the notice open; only the close label hides it,
        // long before the 10 seconds are over.
        releaseOn(toast->dialog()->findChildren<QLabel*>().first()); // the text
        QVERIFY(toast->dialog()->isVisible());
        releaseOn(toast->dialog()->closeLabel());
        QVERIFY(!toast->dialog()->isVisible());
    }
};

CORVANE_TEST_GUI_MAIN(TestToast)
#include "tst_toast.moc"
