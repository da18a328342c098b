#pragma once

#include <QObject>
#include <QString>

class QProcess;

// The local web server of the pages (nginx, "/Setting/WebServerProgram"),
// run in the foreground as a child of this program with the shipped
// <appDir>/config/webServer.conf. It listens on 127.0.0.1 and
// "/Setting/WebServerPort" only and serves <appDir>/assets/html; everything
// it writes stays in its run folder <appDir>/InnerWebServer. Main thread only.
class WebServerHelper : public QObject
{
    Q_OBJECT

public:
    static WebServerHelper* instance();
    ~WebServerHelper() override;

    // Starts the server unless the one started here still runs; does not wait.
    void start();
    // Whether something listens on the configured port of this machine;
    // output receives the port query's report.
    bool isRunning(QString& output);
    // Stops the server started here, and only that one.
    void stop();

    // The run folder (nginx's prefix).
    static QString runFolder();

private:
    WebServerHelper() = default;
    bool writeSiteConfig();

    QProcess* process = nullptr;
};
