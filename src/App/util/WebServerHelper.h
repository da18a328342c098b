#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

// The local web server of the pages (nginx, "/Setting/WebServerProgram"),
// run in the foreground as a child of this program with the shipped
// <appDir>/config/webServer.conf. It listens on 127.0.0.1 and
// "/Setting/WebServerPort" only, answers only requests for the hosts
// 127.0.0.1 and localhost on that port, and serves pageFolder() without
// following links; everything it writes stays in its run folder
// <appDir>/InnerWebServer. Main thread only.
class WebServerHelper : public QObject
{
    Q_OBJECT

public:
    static WebServerHelper* instance();
    ~WebServerHelper() override;

    // Starts the server unless the one started here still runs; does not wait.
    // A server that an earlier run of the program left behind (its pid file
    // names a process of this user running the same program and
    // configuration) is ended first; a port taken by anything else is a
    // warning, and nothing is started.
    void start();
    // Whether something listens on the configured port of this machine;
    // output receives the port query's report.
    bool isRunning(QString& output);
    // Stops the server started here, and only that one.
    void stop();

    // The run folder (nginx's prefix).
    static QString runFolder();
    // The pages the server serves, <appDir>/InnerWebServer/html; the main
    // window's served addresses and the developer dialog look there too.
    static QString pageFolder();

private:
    WebServerHelper() = default;
    bool writeSiteConfig();
    // The server's command line after the program.
    static QStringList arguments();
    void endLeftOver();

    QProcess* process = nullptr;
    // Set while this object ends the server, so its end is no surprise.
    bool stopping = false;
    // The server's last words on standard error.
    QString lastError;
};
