#pragma once

#include <QDialog>
#include <QMap>
#include <QString>
#include <QTimer>

#include <memory>

class DebugStream;
class IEngine;
class ProxySpeedTester;
class QFile;

namespace Ui {
class TesterProxyDialog;
}

// The developer dialog of the connection tester. The automatic test runs the
// proxy speed tester and shows its log and a table of times; the manual test
// plays a raw PCM file (16 kHz, 16-bit, mono) into a chosen engine, language
// and proxy, 3036 bytes every 100 ms, and shows the recognised text. Below the
// tabs the user asks the program to switch to a proxy. The lists are those of
// TestConfig when the dialog is built.
class TesterProxyDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TesterProxyDialog(QWidget* parent = nullptr);
    ~TesterProxyDialog() override;

    static constexpr int FeedIntervalMs = 100;
    static constexpr int FeedChunkBytes = 3036;
    static constexpr int StopDelayMs = 500;

signals:
    // The proxy chosen below the tabs, "" for the direct connection.
    void switchProxy(QString proxy);

private slots:
    void on_pbStartTest_clicked();
    void onAsrServerConnected(const QString& proxy, qint64 ms);
    void onAsrServerDisconnected();
    void onAsrServerConnectError(const QString& proxy);
    void on_pushButton_clicked();
    void on_pbStartManualTest_clicked();
    void on_cbAsrEngineType_currentIndexChanged(int index);
    void on_pbChooseProxy_clicked();

private:
    void fillProxies(class QComboBox* box);
    void showResults(const QMap<QString, qint64>& results);
    void feed();
    // Ends a running feed and its pending stop: a second manual test must not
    // share the timer with the first.
    void endFeed();
    void releaseManualEngine();

    std::unique_ptr<Ui::TesterProxyDialog> ui;
    DebugStream* debugStream = nullptr;
    std::unique_ptr<ProxySpeedTester, void (*)(ProxySpeedTester*)> autoTest;
    IEngine* manualEngine = nullptr;
    QTimer feedTimer;
    QTimer stopTimer;
    std::unique_ptr<QFile> feedFile;
};
