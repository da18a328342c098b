#pragma once

#include <QDialog>

#include <memory>

// The developer's panel of the local web server and the local REST server:
// start, stop and check each. Construction checks both. Main thread only.
class TesterWebServDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TesterWebServDialog(QWidget* parent = nullptr);
    ~TesterWebServDialog() override;

    static constexpr int RefreshDelayMs = 500;

    QString webServerText() const;
    QString restServerText() const;

public slots:
    void on_btnOpenHtmlFolder_clicked();
    void on_btnOpenServer_clicked();
    void on_btnCloseServer_clicked();
    void on_btnCheckServer_clicked();
    // Starts the REST server only when it is not running.
    void on_btnOpenRestServer_clicked();
    void on_btnCloseRestServer_clicked();
    void on_btnCheckRestServer_clicked();

private:
    // What listens on the web server's port.
    void refreshWebServer();
    void refreshRestServer();

    struct Form;
    std::unique_ptr<Form> ui;
};
