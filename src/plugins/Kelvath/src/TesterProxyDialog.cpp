/*
 * Runs two independent tests from one dialog. The automatic one listens to a ProxySpeedTester and
 * turns its step signals into log lines, progress and a result table. The manual one creates an
 * engine, then lets feedTimer push file chunks into it; at the end of the file stopTimer stops the
 * engine after a short delay. Before a new manual test the old feed has to end and the old engine
 * has to be released, because both timers work on the shared manualEngine and feedFile.
 */
#include "TesterProxyDialog.h"

#include "DebugStream.h"
#include "EngineHelper.h"
#include "IEngine.h"
#include "ProxySpeedTester.h"
#include "QsLog.h"
#include "TestConfig.h"
#include "ui_TesterProxyDialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QTableWidgetItem>

namespace {

const QString DirectText = QStringLiteral("直连");

// A replaced tester says nothing more and goes from the event loop: it may be
// the one whose signal is being handled.
void deleteLaterDeleter(ProxySpeedTester* tester)
{
    if (!tester)
        return;
    // deleteLater leaves the tester alive until the event loop runs again; cutting its signals
    // first keeps a late step of the old test out of the log and the table.
    tester->disconnect();
    tester->deleteLater();
}

} // namespace

TesterProxyDialog::TesterProxyDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TesterProxyDialog>()), autoTest(nullptr, &deleteLaterDeleter)
{
    // Also connects the on_... slots by their names, so it has to run before the engines are
    // inserted below: the first insertion changes the current index and so calls the slot that
    // fills the languages.
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    debugStream = new DebugStream(ui->pteLog, this);
    ui->pteLog->setLineWrapMode(QPlainTextEdit::NoWrap);

    TestConfig* config = TestConfig::instance();
    // The range is fixed here, from the list as it is now. An empty list gives 0 to 0, which Qt
    // shows as a busy bar.
    ui->progressBar->setRange(0, config->proxies().size());
    fillProxies(ui->cbProxyList);
    ui->lePCMFile->setText(QCoreApplication::applicationDirPath() + QStringLiteral("/testdata/zh.pcm"));
    // The first engine's insertion also fills its languages.
    for (const TestEngineSetting& engine : qAsConst(config->engines))
        ui->cbAsrEngineType->addItem(engine.desc, engine.appId);
    fillProxies(ui->cbProxy);

    feedTimer.setInterval(FeedIntervalMs);
    stopTimer.setSingleShot(true);
    stopTimer.setInterval(StopDelayMs);
    connect(&stopTimer, &QTimer::timeout, this, [this] {
        QLOG_DEBUG() << "stop engine";
        if (manualEngine)
            manualEngine->stop();
    });
}

TesterProxyDialog::~TesterProxyDialog()
{
    // The timers end before the engine goes, so no tick can reach a deleted one. Deleting it here
    // in the body means ui and the other members still exist if the engine emits something on its
    // way out.
    endFeed();
    delete manualEngine;
}

void TesterProxyDialog::fillProxies(QComboBox* box)
{
    // Each item shows a label but carries the raw proxy text as its data; the direct connection's
    // label therefore never reaches an engine or the switchProxy signal.
    const QStringList proxies = TestConfig::instance()->proxies();
    for (const QString& proxy : proxies)
        box->addItem(proxy.isEmpty() ? DirectText : proxy, proxy);
}

void TesterProxyDialog::on_pbStartTest_clicked()
{
    ui->tbwResult->clearContents();
    ui->tbwResult->setRowCount(0);
    // A click during a running test abandons that test, so its remaining steps cannot mix with the
    // new ones in the emptied table.
    autoTest.reset();
    // The tester starts from the event loop, after these connections.
    autoTest.reset(new ProxySpeedTester);
    ProxySpeedTester* tester = autoTest.get();
    connect(tester, &ProxySpeedTester::stepStarted, this, [this](int index, const QString& proxy) {
        // Counts steps begun, not finished: with three entries the bar goes 1, 2, 3 and is full
        // when the last attempt starts.
        ui->progressBar->setValue(index + 1);
        *debugStream << ProxySpeedTester::startText(proxy);
    });
    connect(tester, &ProxySpeedTester::stepConnected, this, &TesterProxyDialog::onAsrServerConnected);
    connect(tester, &ProxySpeedTester::stepFailed, this, &TesterProxyDialog::onAsrServerConnectError);
    connect(tester, &ProxySpeedTester::stepDisconnected, this, &TesterProxyDialog::onAsrServerDisconnected);
    connect(tester, &ProxySpeedTester::testFinished, this,
            [this](QMap<QString, qint64>& results) { showResults(results); });
}

void TesterProxyDialog::onAsrServerConnected(const QString& proxy, qint64 ms)
{
    QLOG_DEBUG() << "TesterProxyDialog::onAsrServerConnected";
    *debugStream << ProxySpeedTester::connectedText(proxy, ms) + QStringLiteral(" \n");
}

void TesterProxyDialog::onAsrServerConnectError(const QString& proxy)
{
    *debugStream << ProxySpeedTester::failedText(proxy) + QStringLiteral("\n");
}

void TesterProxyDialog::onAsrServerDisconnected()
{
    QLOG_DEBUG() << "TesterProxyDialog::onAsrServerDisconnected";
    *debugStream << ProxySpeedTester::disconnectedText();
}

void TesterProxyDialog::showResults(const QMap<QString, qint64>& results)
{
    *debugStream << ProxySpeedTester::finishedText() + QStringLiteral("\n");
    QTableWidget* table = ui->tbwResult;
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels({QStringLiteral("Proxy Server"), QStringLiteral("Connection Time")});
    table->setColumnWidth(0, 200);
    table->setColumnWidth(1, 200);
    // The map is sorted by proxy text, so the rows do not follow the test order: the list
    // "b:1;;a:1" shows the direct connection first, then a:1, then b:1. An entry listed twice has
    // one row, with its latest outcome.
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(
            row, 0,
            new QTableWidgetItem(it.key().isEmpty() ? QStringLiteral("Direct connection") : it.key()));
        table->setItem(
            row, 1,
            new QTableWidgetItem(it.value() == -1 ? QStringLiteral("NaN") : QString::number(it.value())));
    }
}

void TesterProxyDialog::on_pushButton_clicked()
{
    const QString path =
        QFileDialog::getOpenFileName(nullptr, QStringLiteral("Select PCM File"),
                                     QCoreApplication::applicationDirPath() + QStringLiteral("/testdata/"),
                                     QStringLiteral("PCM Files (*.pcm)"));
    // A cancelled file dialog returns an empty path; the earlier choice then stays.
    if (!path.isEmpty())
        ui->lePCMFile->setText(path);
}

void TesterProxyDialog::on_cbAsrEngineType_currentIndexChanged(int index)
{
    // With no engine in the box the index is -1 and the appId read below is empty. Engines that
    // share an appId show the same languages, since the match is by that text alone.
    ui->cbAsrLang->clear();
    const QString appId = ui->cbAsrEngineType->itemData(index).toString();
    for (const TestLanguage& language : qAsConst(TestConfig::instance()->languages)) {
        QLOG_DEBUG() << "language appId:" << language.appId;
        if (language.appId == appId)
            ui->cbAsrLang->addItem(language.desc, language.param);
    }
}

void TesterProxyDialog::on_pbChooseProxy_clicked()
{
    emit switchProxy(ui->cbProxyList->currentData().toString());
    QMessageBox::information(nullptr, QStringLiteral("Info"), tr("代理切换成功"));
}

void TesterProxyDialog::on_pbStartManualTest_clicked()
{
    ui->pteAsrContent->clear();
    const QString path = ui->lePCMFile->text();
    // Both file checks come before anything running is touched, so a wrong path leaves an earlier
    // manual test feeding its engine.
    if (!QFile::exists(path)) {
        QMessageBox::critical(nullptr, QStringLiteral("Error"), QStringLiteral("File not found: ") + path);
        return;
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        QMessageBox::critical(nullptr, QStringLiteral("Error"), QStringLiteral("Fail to open file ") + path);
        return;
    }
    QLOG_DEBUG() << qUtf8Printable(QStringLiteral("File size : ") + QString::number(file->size()));

    // The old feed ends before its engine is released and before the message box further down,
    // whose own event loop would keep the timers ticking.
    endFeed();
    // Looked up at the click, so settings replaced since the dialog opened count here. An appId
    // that is no longer found gives an empty setting of type 0, for which an AIUI engine is still
    // created.
    const TestEngineSetting setting =
        TestConfig::instance()->engineByAppId(ui->cbAsrEngineType->currentData().toString());
    releaseManualEngine();
    manualEngine = EngineHelper::createEngine(IEngine::ASREngineType(setting.type), setting.url,
                                              setting.appId, setting.appKey, setting.appSecret);
    if (!manualEngine) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                        QStringLiteral("Fail to create ASR engine"));
        // A message box fixes its own size from its text: the text's label holds
        // the minimum.
        box.setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { min-width: 400px; min-height: 200px; }"));
        box.exec();
        return;
    }

    // Without an offered language this is an empty text, and it replaces the engine's initial
    // "main".
    const QString language = ui->cbAsrLang->currentData().toString();
    QLOG_DEBUG() << qUtf8Printable(QStringLiteral("asrLang:") + language);
    manualEngine->setLanguageParam(language);
    const QString proxy = ui->cbProxy->currentData().toString();
    if (!proxy.isEmpty())
        manualEngine->setProxy(proxy);
    connect(manualEngine, &IEngine::connected, this, [] { QLOG_DEBUG() << "connected."; });
    connect(manualEngine, &IEngine::disconnected, this, [] { QLOG_DEBUG() << "disconnected."; });
    // From the event loop: the box's own loop must not run inside the engine's
    // error handling, which can hold the engine's locks.
    connect(
        manualEngine, &IEngine::error, this,
        [] {
            QMessageBox::critical(nullptr, QStringLiteral("Error"),
                                  QStringLiteral("Fail to connect ASR engine"));
        },
        Qt::QueuedConnection);
    manualEngine->start();

    // The feed outlives this call, so the file moves into the member; until here the local pointer
    // closes it on the early returns.
    feedFile = std::move(file);
    // Connected anew for each test and cut again in feed or endFeed; a connection left over would
    // send two chunks per tick.
    connect(&feedTimer, &QTimer::timeout, this, &TesterProxyDialog::feed);
    // Results without isCorrectFinish are not shown; the others add their finishText at the view's
    // text cursor.
    connect(manualEngine, &IEngine::handleResult, this, [this](const AsrResult& result) {
        if (result.isCorrectFinish)
            ui->pteAsrContent->insertPlainText(result.finishText);
    });
    feedTimer.start();
}

void TesterProxyDialog::feed()
{
    // Audio goes from the first tick on; the engine queues it while it connects.
    if (feedFile && !feedFile->atEnd()) {
        // 3036 bytes are about 95 ms of 16 kHz 16-bit mono sound, so a 100 ms tick feeds slightly
        // slower than real time. A file of 7000 bytes goes out as 3036, 3036 and 928 bytes, and
        // the fourth tick finds the end.
        if (manualEngine)
            manualEngine->sendData(feedFile->read(FeedChunkBytes));
        return;
    }
    QLOG_DEBUG() << "file read end.";
    feedFile.reset();
    // The engine is stopped 500 ms after the tick that found the end, not after the last chunk,
    // which went out one tick earlier.
    if (manualEngine)
        stopTimer.start();
    feedTimer.stop();
    feedTimer.disconnect(this);
}

void TesterProxyDialog::endFeed()
{
    // With no feed running these calls change nothing, so the method can be used before the first
    // test and from the destructor.
    feedTimer.stop();
    feedTimer.disconnect(this);
    stopTimer.stop();
    feedFile.reset();
}

void TesterProxyDialog::releaseManualEngine()
{
    if (!manualEngine)
        return;
    // The dialog stops listening at once, while the engine lives on until the event loop deletes
    // it; the pointer is cleared now so that neither timer uses it again.
    manualEngine->disconnect(this);
    manualEngine->deleteLater();
    manualEngine = nullptr;
}
