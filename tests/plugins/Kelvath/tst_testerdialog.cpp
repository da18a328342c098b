/*
 * Drives the proxy tester dialog, opened through the loaded plug-in, by clicking its real widgets
 * and reading back what they show. A test first gives the plug-in an engine configuration or a
 * proxy list, then opens the dialog, fills in fields and presses a button. Loopback WebSocket and
 * CONNECT proxy servers stand at the other end and record the frames, so the checks cover what was
 * sent as well as what is displayed. The plug-in, the message box watcher and the temporary audio
 * files are shared by the whole run. Settings therefore carry over from test to test, and a test
 * that depends on one sets it before opening the dialog.
 */
#include "KelvathFixture.h"
#include "LoopbackConnectProxy.h"
#include "LoopbackWebSocketServer.h"
#include "TestMain.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTranslator>

using namespace KelvathTest;
using TestSupport::closedPort;
using TestSupport::LoopbackConnectProxy;
using TestSupport::LoopbackWebSocketServer;
using TestSupport::WsAnswer;
using TestSupport::WsFrame;

namespace {

// Builds one result message as compact JSON. The words sit three levels down, as the single "w" of
// the single "cw" entry of the single "ws" entry. pgs says how the words join the text so far:
// "rpl" replaces the open sentence, "apd" adds to it. isFinish marks the last result.
QString aiuiResult(const QString& pgs, const QString& words, bool isFinish = false)
{
    const QJsonObject text{{"pgs", pgs},
                           {"ws", QJsonArray{QJsonObject{{"cw", QJsonArray{QJsonObject{{"w", words}}}}}}}};
    const QJsonObject data{{"is_finish", isFinish}, {"text", text}};
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"code", "0"}, {"action", "result"}, {"data", data}})
                                 .toJson(QJsonDocument::Compact));
}

// Compares the whole payload, so an audio chunk that merely contained these bytes would not count
// as the end.
bool isEndMarker(const WsFrame& frame)
{
    return frame.binary && frame.data == "--end--";
}

// The service: the end marker gets the recognition, then the close.
WsAnswer recogniseAtEnd(int, const WsFrame& frame)
{
    // Audio frames get no answer, so text in the dialog proves that the end marker arrived.
    if (!isEndMarker(frame))
        return WsAnswer::none();
    // Code 1000 is the normal closure of the WebSocket protocol. The texts are attached to the
    // closing answer, so one frame triggers both. The last text is an empty "rpl" with the finish
    // flag; a client that took it literally would wipe the words already recognised.
    WsAnswer answer = WsAnswer::close(1000);
    answer.texts =
        QStringList{aiuiResult("rpl", "今天"), aiuiResult("apd", "天气很好"), aiuiResult("rpl", "", true)};
    return answer;
}

QStringList tableRows(const QTableWidget* table)
{
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r)
        rows << table->item(r, 0)->text() + "|" + table->item(r, 1)->text();
    return rows;
}

} // namespace

// The tester dialog offscreen, opened through the loaded plug-in.
class TestTesterDialog : public QObject
{
    Q_OBJECT

private:
    // Set once in initTestCase() and used by all tests. A proxy list or engine configuration given
    // to it stays in force until a later test replaces it.
    ProxyTestInterface* plugin = nullptr;
    // Collects the message boxes that appear while a test runs; init() empties the record, so
    // seen.first() belongs to the current test.
    std::unique_ptr<BoxWatcher> boxes;
    // Holds the generated audio files for the whole run and removes them when the test object is
    // destroyed.
    QTemporaryDir files;
    // The dialogs opened so far. Each pointer is deleted once in cleanupTestCase(), so a dialog
    // must not be entered twice or deleted earlier by a test.
    QList<QDialog*> dialogs;

    // Opens the dialog and records it for hiding and deletion. Null is passed on to the caller
    // without being recorded.
    QDialog* openTester()
    {
        // The namespace is needed: inside the class the plain name finds this member, which takes
        // no argument.
        QDialog* dialog = KelvathTest::openTester(plugin);
        if (dialog)
            dialogs << dialog;
        return dialog;
    }

    // Searches all descendants of the dialog, so widgets on either tab page are found without
    // naming the page. Name and type must both match the form, otherwise the result is null;
    // form() checks the same names.
    template <class T> static T* child(QDialog* dialog, const char* name)
    {
        return dialog->findChild<T*>(QString::fromLatin1(name));
    }

    // Gives the path of a test recording of 15180 samples, which is 30360 bytes at two bytes a
    // sample, or an empty string when it cannot be written. An existing file is reused whatever
    // the frequency argument says, so one name must go with one frequency throughout the class.
    QString pcm(const QString& name, int frequency)
    {
        const QString path = files.filePath(name);
        // The || binds tighter than the ?:, so this reads as: if the file exists or could be made,
        // the path, otherwise nothing.
        return QFile::exists(path) || makePcm(path, 15180, frequency) ? path : QString();
    }

private slots:
    void initTestCase()
    {
        // Installed before the plug-in is loaded and at debug level, because manualTest() looks
        // for a line in the collected log.
        TestSupport::installLogCollector(QsLogging::DebugLevel);
        qRegisterMetaType<QString>();
        plugin = loadPlugin();
        QVERIFY(plugin);
        boxes = std::make_unique<BoxWatcher>();
        QVERIFY(files.isValid());
    }
    // Without this a box left over from an earlier test would satisfy the wait in
    // manualTestRefusals() or break the check for no boxes in manualTest().
    void init() { boxes->seen.clear(); }
    // Qt Test calls this after each data row, also after a failed one, so no dialog stays on show
    // into the next. The dialogs are only hidden here; deletion waits for cleanupTestCase().
    void cleanup()
    {
        for (QDialog* dialog : qAsConst(dialogs))
            dialog->hide();
    }
    void cleanupTestCase() { qDeleteAll(dialogs); }

    // The widgets as the form lays them out.
    void form_data()
    {
        // One row per widget. The geometry is relative to the widget's parent, not to the dialog,
        // as QWidget::geometry() reports it. The text column counts only for buttons and labels;
        // the other rows leave it empty because form() does not compare it.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("tabWidget") << "tabWidget"
                                   << "QTabWidget"
                                   << "" << QRect(10, 20, 801, 551);
        QTest::newRow("pbStartTest") << "pbStartTest"
                                     << "QPushButton"
                                     << "开始测试" << QRect(10, 10, 201, 31);
        QTest::newRow("progressBar") << "progressBar"
                                     << "QProgressBar"
                                     << "" << QRect(10, 60, 771, 23);
        QTest::newRow("pteLog") << "pteLog"
                                << "QPlainTextEdit"
                                << "" << QRect(10, 100, 771, 151);
        QTest::newRow("label_6") << "label_6"
                                 << "QLabel"
                                 << "测试结果" << QRect(10, 260, 53, 15);
        QTest::newRow("tbwResult") << "tbwResult"
                                   << "QTableWidget"
                                   << "" << QRect(10, 290, 771, 221);
        QTest::newRow("label") << "label"
                               << "QLabel"
                               << "音频文件" << QRect(30, 34, 53, 21);
        QTest::newRow("lePCMFile") << "lePCMFile"
                                   << "QLineEdit"
                                   << "" << QRect(100, 30, 591, 31);
        QTest::newRow("pushButton") << "pushButton"
                                    << "QPushButton"
                                    << "..." << QRect(700, 30, 31, 31);
        QTest::newRow("label_2") << "label_2"
                                 << "QLabel"
                                 << "识别引擎" << QRect(30, 70, 53, 30);
        QTest::newRow("cbAsrEngineType") << "cbAsrEngineType"
                                         << "QComboBox"
                                         << "" << QRect(100, 70, 591, 31);
        QTest::newRow("label_3") << "label_3"
                                 << "QLabel"
                                 << "识别语言" << QRect(30, 110, 53, 30);
        QTest::newRow("cbAsrLang") << "cbAsrLang"
                                   << "QComboBox"
                                   << "" << QRect(100, 110, 591, 31);
        QTest::newRow("label_4") << "label_4"
                                 << "QLabel"
                                 << "代理服务器" << QRect(30, 150, 71, 30);
        QTest::newRow("cbProxy") << "cbProxy"
                                 << "QComboBox"
                                 << "" << QRect(100, 150, 491, 31);
        QTest::newRow("pbStartManualTest") << "pbStartManualTest"
                                           << "QPushButton"
                                           << "开始测试" << QRect(614, 152, 80, 31);
        QTest::newRow("label_5") << "label_5"
                                 << "QLabel"
                                 << "识别文本" << QRect(30, 190, 71, 30);
        QTest::newRow("pteAsrContent") << "pteAsrContent"
                                       << "QPlainTextEdit"
                                       << "" << QRect(30, 220, 731, 291);
        QTest::newRow("cbProxyList") << "cbProxyList"
                                     << "QComboBox"
                                     << "" << QRect(30, 580, 441, 31);
        QTest::newRow("pbChooseProxy") << "pbChooseProxy"
                                       << "QPushButton"
                                       << "切换代理服务器" << QRect(480, 580, 121, 31);
    }
    // Opens a dialog for each row, checks the properties of the dialog as a whole and then the one
    // widget the row names.
    void form()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, text);
        QFETCH(QRect, geometry);
        // Empties the list that an earlier test may have set, so the form is checked without
        // proxies.
        plugin->setProxyList("");
        QDialog* dialog = openTester();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QString("代理连接测试"));
        QCOMPARE(dialog->size(), QSize(817, 630));
        // The title bar carries no context help button, and the dialog must not block the rest of
        // the program.
        QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
        QVERIFY(!dialog->isModal());
        // Looked up as a plain QWidget so that a widget of the wrong type is still found and the
        // class name comparison can report what it is.
        QWidget* widget = dialog->findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(QString(widget->metaObject()->className()), className);
        QCOMPARE(widget->geometry(), geometry);
        // Only these two types have their text compared; for any other widget both casts give null
        // and the column is ignored.
        if (auto* button = qobject_cast<QPushButton*>(widget))
            QCOMPARE(button->text(), text);
        if (auto* label = qobject_cast<QLabel*>(widget))
            QCOMPARE(label->text(), text);
        auto* tabs = child<QTabWidget>(dialog, "tabWidget");
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(tabs->tabText(0), QString("自动测试"));
        QCOMPARE(tabs->tabText(1), QString("手动测试"));
        QCOMPARE(tabs->widget(0)->objectName(), QString("tab"));
        QCOMPARE(tabs->widget(1)->objectName(), QString("tab_2"));
        QCOMPARE(child<QPlainTextEdit>(dialog, "pteLog")->lineWrapMode(), QPlainTextEdit::NoWrap);
        // Only the preset path is checked, not whether the file is there. The manual tests put
        // their own file into this field.
        QCOMPARE(child<QLineEdit>(dialog, "lePCMFile")->text(),
                 QCoreApplication::applicationDirPath() + "/testdata/zh.pcm");
    }

    // The form's texts come from the context "TesterProxyDialog".
    void translatable()
    {
        // The translator is installed only while the dialog is being built, which is when the form
        // takes its texts. It is removed before the first comparison, so a failing check, which
        // returns at once, cannot leave the English texts active for later tests.
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(DIALOG_QM)));
        QCoreApplication::installTranslator(&translator);
        QDialog* dialog = openTester();
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(dialog->windowTitle(), QString("Proxy connection test"));
        QCOMPARE(child<QPushButton>(dialog, "pbStartTest")->text(), QString("Start test"));
        QCOMPARE(child<QPushButton>(dialog, "pbStartManualTest")->text(), QString("Start test"));
        QCOMPARE(child<QTabWidget>(dialog, "tabWidget")->tabText(1), QString("Manual test"));
        QCOMPARE(child<QPushButton>(dialog, "pbChooseProxy")->text(), QString("Switch proxy"));
    }

    // Directly and through a proxy that cannot be reached: the log, then the
    // table; a second press starts over.
    void automaticTest()
    {
        // No script is set: the automatic test measures connecting, and no recognition is expected
        // from the service.
        LoopbackWebSocketServer service;
        QVERIFY(service.listen());
        // Nothing is expected to listen on this port, so connecting through this proxy fails and
        // gives the second row its NaN.
        const QString dead = QString("127.0.0.1:%1").arg(closedPort());
        plugin->setEngineConfig(engineConfig({engineElement("e1", 0, service.url("/v2/aiui"), "AIUI", {})}));
        plugin->setProxyList(";" + dead);
        QDialog* dialog = openTester();
        QCOMPARE(child<QComboBox>(dialog, "cbProxyList")->itemText(0), QString("直连"));
        auto* table = child<QTableWidget>(dialog, "tbwResult");
        auto* log = child<QPlainTextEdit>(dialog, "pteLog");
        auto* progress = child<QProgressBar>(dialog, "progressBar");

        // The second round shows what a new press resets and what it keeps: the table is emptied,
        // while the log grows.
        for (int round = 1; round <= 2; ++round) {
            child<QPushButton>(dialog, "pbStartTest")->click();
            // Checked straight after the click with no waiting, so the button's handler itself
            // must clear the table. In the second round this removes the two rows of the first.
            QCOMPARE(table->rowCount(), 0);
            // The bar passes through 1 after the first of the two connections and ends at 2. This
            // wait must come before the one for the table, since by then the 1 is gone.
            QTRY_COMPARE(progress->value(), 1);
            QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 2, 10000);
            const QStringList rows = tableRows(table);
            // The measured time differs from run to run, so only its form is checked: one or more
            // digits, in milliseconds.
            QVERIFY2(QRegularExpression("^Direct connection\\|\\d+$").match(rows.at(0)).hasMatch(),
                     qPrintable(rows.at(0)));
            // A connection that fails is listed too, with NaN in place of a time.
            QCOMPARE(rows.at(1), dead + "|NaN");
            QCOMPARE(progress->value(), 2);
            // The closing line appears once after the first round and twice after the second,
            // which proves that the log is not cleared.
            QCOMPARE(log->toPlainText().count("测试结束\n"), round);
        }
        QCOMPARE(table->columnCount(), 2);
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QString("Proxy Server"));
        QCOMPARE(table->horizontalHeaderItem(1)->text(), QString("Connection Time"));
        QCOMPARE(table->columnWidth(0), 200);
        QCOMPARE(table->columnWidth(1), 200);

        // The log is checked in two parts because the measured time stands in the middle. The
        // first fixes the very beginning; the second starts at the time and follows the text
        // through the failed proxy to the closing line. The proxy address is escaped, as its dots
        // would otherwise match any character.
        const QString text = log->toPlainText();
        QVERIFY(text.startsWith("开始直连讯飞AIUI速度测试 ...\n直连 AIUI 服务器成功，用时："));
        QVERIFY(QRegularExpression(
                    "用时：\\d+ ms \n断开与 AIUI 服务器连接！\n开始通过代理服务器:" +
                    QRegularExpression::escape(dead) +
                    "连接讯飞AIUI速度测试 ...\n通过代理服务器:" + QRegularExpression::escape(dead) +
                    " 连接 AIUI 服务器失败\n断开与 AIUI 服务器连接！\n测试结束\n")
                    .match(text)
                    .hasMatch());
    }

    // A 30360-byte file goes as ten messages of 3036 bytes, 100 ms apart, through
    // the chosen proxy and in the chosen language; the engine stops 500 ms after
    // the tick that found the end, and the final text shows.
    void manualTest()
    {
        LoopbackWebSocketServer service;
        QVERIFY(service.listen());
        service.setScript(recogniseAtEnd);
        LoopbackConnectProxy proxy;
        QVERIFY(proxy.listen());
        // Started just before the click. The stamps are the arrival times of the frames at the
        // service, in order, so stamps.at(i) belongs to frame i of the only connection.
        QElapsedTimer clock;
        QList<qint64> stamps;
        connect(&service, &LoopbackWebSocketServer::frameReceived, this,
                [&](int) { stamps << clock.elapsed(); });
        // The two languages fill the language box in this order, so index 1 below selects
        // "english".
        plugin->setEngineConfig(engineConfig({engineElement("e1", 0, service.url("/v2/aiui"), "AIUI",
                                                            {{"普通话", "main"}, {"英语", "english"}})}));
        plugin->setProxyList(";" + proxy.hostAndPort());
        const QString file = pcm("zh.pcm", 440);
        QVERIFY(!file.isEmpty());
        // 30360 is exactly ten times 3036, so there is no shorter chunk at the end.
        QCOMPARE(QFileInfo(file).size(), 30360);

        QDialog* dialog = openTester();
        child<QLineEdit>(dialog, "lePCMFile")->setText(file);
        child<QComboBox>(dialog, "cbAsrLang")->setCurrentIndex(1);
        // Index 0 is the direct connection from the empty first entry; index 1 is the loopback
        // proxy.
        child<QComboBox>(dialog, "cbProxy")->setCurrentIndex(1);
        auto* content = child<QPlainTextEdit>(dialog, "pteAsrContent");
        // Gives the start button something to clear; with an empty field the check after the click
        // would prove nothing.
        content->setPlainText("earlier text");
        clock.start();
        child<QPushButton>(dialog, "pbStartManualTest")->click();
        QCOMPARE(content->toPlainText(), QString());
        QVERIFY(service.waitForClose(0, 10000));
        // "今天" replaces the empty sentence, "天气很好" is added to it, and the empty final result must
        // leave both in place.
        QTRY_COMPARE(content->toPlainText(), QString("今天天气很好"));

        const auto record = service.connection(0);
        // Ten chunks of audio and the end marker.
        QCOMPARE(record.frames.size(), 11);
        const QByteArray audio = TestSupport::readFile(file);
        // The tenth chunk starts at 9 * 3036 = 27324 and ends at 30360, the last byte of the file.
        for (int i = 0; i < 10; ++i) {
            QVERIFY(record.frames.at(i).binary);
            QCOMPARE(record.frames.at(i).data, audio.mid(i * 3036, 3036));
        }
        QVERIFY(isEndMarker(record.frames.at(10)));
        // 100 ms apart from the first tick on, the end 500 ms after the tick
        // that follows the last chunk.
        QVERIFY2(stamps.at(9) - stamps.at(0) >= 800,
                 qPrintable(QString::number(stamps.at(9) - stamps.at(0))));
        // Nominally 600 ms: 100 until the tick that finds the end, then 500 until the stop. The
        // bounds leave room for timers that run early or late, just as the nine gaps between the
        // chunks, nominally 900 ms, are accepted from 800.
        const qint64 endGap = stamps.at(10) - stamps.at(9);
        QVERIFY2(endGap >= 550 && endGap < 1500, qPrintable(QString::number(endGap)));
        // The settings travel in the URL as Base64 of a JSON object. Its "scene" shows that the
        // choice in the language box reached the engine.
        const QJsonObject params =
            QJsonDocument::fromJson(QByteArray::fromBase64(record.rawQueryValue("param"))).object();
        QCOMPARE(params.value("scene").toString(), QString("english"));
        // The frames alone would look the same on a direct connection; the tunnel count proves
        // that the chosen proxy was used.
        QCOMPARE(proxy.tunnelCount(), 1);
        QVERIFY(boxes->seen.isEmpty());
        QVERIFY(TestSupport::countLines(TestSupport::takeLog(), "File size : 30360") >= 1);
    }

    // One row for each way a manual test can be refused, in the order in which the obstacles are
    // met: the file, the engine, the connection.
    void manualTestRefusals_data()
    {
        QTest::addColumn<QString>("fileKind"); // "missing", "folder" or "pcm"
        QTest::addColumn<int>("engineType");
        QTest::addColumn<bool>("serviceUp");
        QTest::addColumn<QString>("message"); // %1: the path
        QTest::newRow("missing file") << "missing" << 0 << true << "Error: File not found: %1";
        // A folder passes a check for existence but cannot be opened as a file, which separates
        // this message from the one before.
        QTest::newRow("file that cannot be read") << "folder" << 0 << true << "Error: Fail to open file %1";
        // The only engine configured has type 2, for which the plug-in is expected to create
        // nothing.
        QTest::newRow("no engine for the type") << "pcm" << 2 << true << "Error: Fail to create ASR engine";
        QTest::newRow("service cannot be reached")
            << "pcm" << 0 << false << "Error: Fail to connect ASR engine";
    }
    // Sets up one obstacle per row, presses the start button and expects a critical box whose text
    // names that obstacle.
    void manualTestRefusals()
    {
        QFETCH(QString, fileKind);
        QFETCH(int, engineType);
        QFETCH(bool, serviceUp);
        QFETCH(QString, message);
        // No server is started here. The rows with serviceUp set are refused for another reason
        // first, so their URL only has to be well formed.
        const QString url =
            serviceUp ? "ws://127.0.0.1:1/v2/aiui" : QString("ws://127.0.0.1:%1/v2/aiui").arg(closedPort());
        plugin->setEngineConfig(engineConfig({engineElement("e1", engineType, url, "engine", {})}));
        plugin->setProxyList("");
        const QString path = fileKind == "missing"  ? files.filePath("none.pcm")
                             : fileKind == "folder" ? files.path()
                                                    : pcm("zh.pcm", 440);
        QDialog* dialog = openTester();
        child<QLineEdit>(dialog, "lePCMFile")->setText(path);
        child<QPushButton>(dialog, "pbStartManualTest")->click();
        // A refused connection is reported only after the attempt has failed, so the box need not
        // be there when the click returns.
        QTRY_VERIFY_WITH_TIMEOUT(!boxes->seen.isEmpty(), 5000);
        // replace() leaves a message without %1 as it is, whereas arg() would warn about the
        // missing place marker.
        QCOMPARE(boxes->texts().first(), QString(message).replace("%1", path));
        QCOMPARE(boxes->seen.first().icon, QMessageBox::Critical);
        // Only the box for the missing engine has a minimum size, 400 by 200.
        if (engineType == 2)
            QVERIFY2(boxes->seen.first().size.width() >= 400 && boxes->seen.first().size.height() >= 200,
                     qPrintable(QString("%1x%2")
                                    .arg(boxes->seen.first().size.width())
                                    .arg(boxes->seen.first().size.height())));
        // The dialog stays usable.
        QVERIFY(dialog->isVisible());
        QVERIFY(child<QPushButton>(dialog, "pbStartManualTest")->isEnabled());
    }

    // Mend: a second manual test ends the first feed, so the new engine gets
    // exactly its own file.
    void secondManualTestEndsTheFirstFeed()
    {
        LoopbackWebSocketServer service;
        QVERIFY(service.listen());
        service.setScript(recogniseAtEnd);
        plugin->setEngineConfig(engineConfig({engineElement("e1", 0, service.url("/v2/aiui"), "AIUI", {})}));
        plugin->setProxyList("");
        // Two different tones, so a chunk of the first file that reached the second engine would
        // fail the comparison below.
        const QString first = pcm("first.pcm", 440);
        const QString second = pcm("second.pcm", 880);
        QDialog* dialog = openTester();
        auto* path = child<QLineEdit>(dialog, "lePCMFile");
        auto* start = child<QPushButton>(dialog, "pbStartManualTest");
        path->setText(first);
        start->click();
        // Two of ten chunks have arrived, so the first feed is certainly under way when the second
        // test starts.
        QVERIFY(service.waitForFrames(0, 2));
        path->setText(second);
        start->click();
        // Connection 1 is that of the second engine. The service closes it once its end marker has
        // arrived.
        QVERIFY(service.waitForClose(1, 10000));
        // Longer than a 100 ms tick and the 500 ms stop delay together, so anything the first feed
        // still had pending shows up before the frames are read.
        QTest::qWait(700);

        const QByteArray firstAudio = TestSupport::readFile(first);
        const QByteArray secondAudio = TestSupport::readFile(second);
        const auto frames = service.connection(1).frames;
        QCOMPARE(frames.size(), 11);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(frames.at(i).data, secondAudio.mid(i * 3036, 3036));
        QVERIFY(isEndMarker(frames.at(10)));
        // The first connection may hold only pieces of its own file. As the end marker is not part
        // of that audio, this also requires that the abandoned feed sent none.
        for (const WsFrame& frame : service.connection(0).frames)
            QVERIFY(firstAudio.contains(frame.data));
        QCOMPARE(service.connectionCount(), 2);
    }

    // Mend: the stop a finished feed scheduled does not reach the engine of a
    // manual test started meanwhile.
    void pendingStopOfTheFirstFeed()
    {
        LoopbackWebSocketServer service;
        QVERIFY(service.listen());
        service.setScript(recogniseAtEnd);
        plugin->setEngineConfig(engineConfig({engineElement("e1", 0, service.url("/v2/aiui"), "AIUI", {})}));
        plugin->setProxyList("");
        // One chunk: its end is found at the second tick, the stop due 500 ms later.
        const QString shortFile = files.filePath("short.pcm");
        // 1518 samples are 3036 bytes, exactly one chunk.
        QVERIFY(makePcm(shortFile, 1518));
        const QString second = pcm("second.pcm", 880);
        QDialog* dialog = openTester();
        auto* path = child<QLineEdit>(dialog, "lePCMFile");
        auto* start = child<QPushButton>(dialog, "pbStartManualTest");
        path->setText(shortFile);
        start->click();
        // The wait below is counted from the arrival of the first chunk.
        QVERIFY(service.waitForFrames(0, 1));
        // 150 ms lies between the second tick, at about 100 ms, which schedules the stop, and the
        // stop itself, at about 600 ms. Much shorter or longer and the second test would not start
        // while a stop is pending.
        QTest::qWait(150);
        path->setText(second);
        start->click();
        QVERIFY(service.waitForClose(1, 10000));
        // The old stop falls due about 450 ms into the second test, when roughly half of its
        // chunks have gone. Ten chunks and the marker show that it did not cut this feed short.
        const auto frames = service.connection(1).frames;
        QCOMPARE(frames.size(), 11);
        QVERIFY(isEndMarker(frames.at(10)));
    }

    // The switch button hands the chosen entry to the program.
    void switchProxy_data()
    {
        // The index is the position in the proxy box, the text what the program must be given. The
        // direct entry is handed over as an empty string, not as the label shown in the box.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("proxy");
        QTest::newRow("direct") << 0 << "";
        QTest::newRow("a proxy") << 1 << "p.test:8080";
    }
    void switchProxy()
    {
        QFETCH(int, index);
        QFETCH(QString, proxy);
        plugin->setProxyList(";p.test:8080");
        QDialog* dialog = openTester();
        // The spy must exist before the click, as the signal is checked right after it without
        // waiting.
        QSignalSpy switched(plugin, &ProxyTestInterface::switchProxy);
        child<QComboBox>(dialog, "cbProxyList")->setCurrentIndex(index);
        child<QPushButton>(dialog, "pbChooseProxy")->click();
        QCOMPARE(switched.size(), 1);
        QCOMPARE(switched.first().at(0).toString(), proxy);
        // Exactly one box, the confirmation.
        QCOMPARE(boxes->texts(), QStringList{"Info: 代理切换成功"});
    }

    // Presses the browse button, answers the file dialog from a callback and checks that the
    // chosen path lands in the file field.
    void chooseFile()
    {
        plugin->setProxyList("");
        QDialog* dialog = openTester();
        const QString file = pcm("zh.pcm", 440);
        // Filled in the callback and compared after the click, because a failing QCOMPARE inside
        // the lambda would return only from the lambda.
        QString caption;
        QStringList filters;
        // Must be set before the click, since the results are read as soon as it returns.
        // "fileNameEdit" is the name field of Qt's own file dialog, so this does not work with a
        // native one.
        boxes->onFileDialog = [&](QFileDialog* fileDialog) {
            caption = fileDialog->windowTitle();
            filters = fileDialog->nameFilters();
            // What a user types into the name field.
            fileDialog->findChild<QLineEdit*>("fileNameEdit")->setText(file);
            // Called by name because accept() is protected in QFileDialog.
            QMetaObject::invokeMethod(fileDialog, "accept");
        };
        child<QPushButton>(dialog, "pushButton")->click();
        // The callback refers to local variables of this test, so it is removed before a
        // comparison can end the function.
        boxes->onFileDialog = nullptr;
        QCOMPARE(caption, QString("Select PCM File"));
        QCOMPARE(filters, QStringList{"PCM Files (*.pcm)"});
        QCOMPARE(child<QLineEdit>(dialog, "lePCMFile")->text(), file);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it.
CORVANE_TEST_GUI_MAIN(TestTesterDialog)
#include "tst_testerdialog.moc"
