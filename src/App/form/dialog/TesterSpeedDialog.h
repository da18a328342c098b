#pragma once

#include <QDialog>

#include <memory>

class SpeedTestInterface;

// The developer's test of the server speed tester plug-in: the fastest host
// of a list, and whether one host answers. Main thread only.
class TesterSpeedDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TesterSpeedDialog(QWidget* parent = nullptr);
    ~TesterSpeedDialog() override;

public slots:
    void on_pbChooseServer_clicked();
    void onBestServer(QString server);
    void on_pbTestServer_clicked();
    void onServerUsable(bool usable);

private:
    // The plug-in, loaded on first use; null, with its error in lbResult and
    // the log, when it cannot be loaded.
    SpeedTestInterface* tester();

    struct Form;
    std::unique_ptr<Form> ui;
};
