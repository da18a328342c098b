#include "AppDirScope.h"
#include "TestMain.h"
#include "qui/ui/QUIHelper.h"
#include "qui/ui/QUIMessageBox.h"
#include "util/AppHelper.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

// Finds the modal box once exec() runs and lets the check act on it.
void onceModal(std::function<void(QUIMessageBox*)> act)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* box = qobject_cast<QUIMessageBox*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(box);
        }
    });
    timer->start(10);
}

} // namespace

class TestQuiHelper : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        QUIHelper::setMessageBoxHandler(nullptr);
        AppHelper::instance()->setMainWidget(nullptr);
    }

    void handlerAnswersWithoutABox()
    {
        QString text;
        int type = -1;
        QUIHelper::setMessageBoxHandler([&](const QString& t, int ty) {
            text = t;
            type = ty;
            return 16384;
        });
        QCOMPARE(QUIHelper::showMessageBox(QStringLiteral("记录类型不一致"), 0), 16384);
        QCOMPARE(text, QStringLiteral("记录类型不一致"));
        QCOMPARE(type, 0);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void modalBoxOverTheMainWindow_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("cancelShown");
        QTest::newRow("message, ok") << 0 << "btnOk" << 16384 << false;
        QTest::newRow("confirm, cancel") << 1 << "btnCancel" << 65536 << true;
        QTest::newRow("error, close") << 2 << "btnMenu_Close" << 65536 << false;
    }
    void modalBoxOverTheMainWindow()
    {
        QFETCH(int, type);
        QFETCH(QString, button);
        QFETCH(int, result);
        QFETCH(bool, cancelShown);

        QWidget mainWindow;
        AppHelper::instance()->setMainWidget(&mainWindow);
        bool checked = false;
        onceModal([&](QUIMessageBox* box) {
            checked = box->parentWidget() == &mainWindow && (box->windowFlags() & Qt::Window) &&
                      (box->windowFlags() & Qt::FramelessWindowHint) &&
                      box->message() == QStringLiteral("hello") && box->messageType() == type &&
                      box->findChild<QPushButton*>("btnCancel")->isVisible() == cancelShown;
            box->findChild<QPushButton*>(button)->click();
        });
        QCOMPARE(QUIHelper::showMessageBox(QStringLiteral("hello"), type), result);
        QVERIFY(checked);
    }

    void countdownClosesTheBox()
    {
        QUIMessageBox box;
        box.setMessage(QStringLiteral("soon"), 1, 1);
        QTimer::singleShot(0, &box, [] {});
        QElapsedTimer t;
        t.start();
        QCOMPARE(box.exec(), 0);
        QVERIFY(t.elapsed() < 10000);
    }
};

CORVANE_TEST_GUI_MAIN(TestQuiHelper)
#include "tst_quihelper.moc"
