// Edition and area: settled once at start-up, the edition again when a device
// names another one.

#include "config/language/Languages.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "config/RunEnv.h"
#include "logic/client/MainClient.h"
#include "orm/http/HttpInterceptor.h"
#include "util/ErrorReport.h"

#include <QPointer>

// A non-empty argument wins over the configured edition, and "main" stands in when both are empty.
void Languages::initialize(const QString& edition)
{
    QString chosen = edition;
    if (chosen.isEmpty()) {
        const QString configured = Configurations::instance().edition;
        chosen = configured.isEmpty() ? QStringLiteral("main") : configured;
    }
    QLOG_DEBUG() << "RunEnv::edition: " << RunEnv::edition << " , confrimedEdition: " << chosen;
    // The comparison ignores case, so with "main" running a call with "MAIN" returns here, with
    // neither a reload nor a new area decision.
    if (!RunEnv::edition.isEmpty() && RunEnv::edition.compare(chosen, Qt::CaseInsensitive) == 0)
        return;

    // Must be set before the reload, because settingsFilePath builds the file name from it.
    RunEnv::edition = chosen;
    reloadSettings();

    const int userArea = Configurations::instance().userArea;
    // A configured area of 1 or more is final and sends no request; 0 or a negative value leaves
    // the choice to the address lookup.
    if (userArea >= 1) {
        RunEnv::area = userArea;
        QLOG_TRACE() << "Config set userArea : " << userArea;
        return;
    }
    requestArea();
}

void Languages::requestArea()
{
    // The handlers run later, through the event loop; a registry that is gone
    // by then takes no answer.
    QPointer<Languages> self(this);
    MainClient::getClientIpAddress()
        ->success([self](const HttpRequest::Response& response) {
            if (self)
                self->onAreaReceived(response);
        })
        ->fail([self](const HttpRequest::Response& response, int code) {
            if (self)
                self->onAreaRequestFailed(response, code);
        });
}

void Languages::onAreaReceived(const HttpRequest::Response& response)
{
    RunEnv::address = response.msg;
    QLOG_DEBUG() << "initialize address : " << RunEnv::address;
    const QString& a = RunEnv::address;
    // The three exclusions are needed because an address such as "中国香港" also contains "中国": it
    // gives area 2, as does an empty address.
    const bool mainland = a.contains(QStringLiteral("中国")) && !a.contains(QStringLiteral("香港")) &&
                          !a.contains(QStringLiteral("澳门")) && !a.contains(QStringLiteral("台湾"));
    RunEnv::area = mainland ? 1 : 2;
    QLOG_DEBUG() << "RunEnv::area:" << RunEnv::area;
}

void Languages::onAreaRequestFailed(const HttpRequest::Response& response, int code)
{
    REPORT_ERROR() << "Failed to get IP address: " << response.toString();
    // The settings loaded for the edition chosen before stay loaded.
    RunEnv::edition = QStringLiteral("main");
    RunEnv::area = 2;
}

// The comparison here is exact, unlike the one in initialize, so a name differing only in case
// reloads the settings. The area stays as it was.
void Languages::applyDeviceEdition(const QString& edition)
{
    if (edition == RunEnv::edition)
        return;
    QLOG_DEBUG() << "RunEnv::edition: " << RunEnv::edition << " , deviceEdition: " << edition;
    RunEnv::edition = edition;
    reloadSettings();
}
