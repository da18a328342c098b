/*
 * Checks whether the computer can record and whether its network and clock are usable. Both checks
 * report through fail(), which works in two ways: without an items map the first failure ends the
 * check, with one each step is entered under its display text and the check goes on where it can.
 * errorText() supplies the texts for the map and for the JSON of a failure.
 */
#include "logic/businessLogic/cefProxy/SelfCheck.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "device/DeviceContext.h"
#include "device/Product.h"
#include "form/NetworkMonitor.h"
#include "systems/IOsHelper.h"
#include "util/AppHelper.h"

#include <QAudioDeviceInfo>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace SelfCheck {

namespace {

QString ui(const char* key, const QString& fallback)
{
    return LangHelper::getUIString(QString::fromLatin1(key), fallback);
}

// A failed step: codes written; false when the check must stop here.
bool fail(int area, int failure, int& deviceCode, int& deviceError, QMap<QString, bool>* items)
{
    // The codes are overwritten by each failure, so after a run with items they name the last
    // failed step; the map keeps the earlier ones too.
    deviceCode = area;
    deviceError = failure;
    if (!items)
        return false;
    items->insert(errorText(failure), false);
    return true;
}

// Each link is tested in turn, so no current device, or one without identification, counts as not
// BLE.
bool isBleDevice()
{
    DeviceContext* device = currentDevice.get();
    return device && device->identification && device->identification->isBle();
}

} // namespace

QString errorText(int deviceError)
{
    switch (deviceError) {
    case NoNetwork:
        return ui("net_err", QStringLiteral("网络错误"));
    case ServerError:
        return ui("svr_err", QStringLiteral("服务器错误"));
    case ClockDiffers:
        return ui("local_time_err", QStringLiteral("本地时间错误"));
    case MicMuted:
        return ui("mic_no_voice", QStringLiteral("麦克风禁音"));
    case MicFormat:
        return ui("mic_disable", QStringLiteral("麦克风禁用"));
    case NoMic:
        return ui("mic_no_found", QStringLiteral("未找到麦克风"));
    case NoMicPermission:
        return ui("mic_limit", QStringLiteral("无麦克风权限"));
    case AudioServiceOff:
        return ui("svr_close", QStringLiteral("音频服务关闭"));
    // Codes outside the list give an empty text, which failureJson() passes on as an empty "desc".
    default:
        return QString();
    }
}

QString failureJson(int deviceCode, int deviceError)
{
    QJsonObject object;
    object.insert(QStringLiteral("deviceCode"), deviceCode);
    object.insert(QStringLiteral("deviceError"), deviceError);
    object.insert(QStringLiteral("desc"), errorText(deviceError));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// With items, true means only that the check reached its end: a muted microphone is entered as
// false in the map and the result is still true. Callers that pass a map must read it. The codes
// are written only on failure, so they have to be initialised beforehand.
bool microphoneCheck(int& deviceCode, int& deviceError, QMap<QString, bool>* items)
{
    IOsHelper* os = AppHelper::osHelper();
    if (os->isAudioServiceRunning()) {
        if (items)
            items->insert(ui("svr_open", QStringLiteral("音频服务已开启")), true);
    } else if (!fail(Microphone, AudioServiceOff, deviceCode, deviceError, items)) {
        return false;
    }
    if (os->CheckMicrophonePermission()) {
        if (items)
            items->insert(ui("mic_enable", QStringLiteral("麦克风已开启")), true);
    } else if (!fail(Microphone, NoMicPermission, deviceCode, deviceError, items)) {
        return false;
    }
    // A BLE device brings its own microphone.
    if (isBleDevice())
        return true;

    QList<QAudioDeviceInfo> inputs;
    try {
        inputs = QAudioDeviceInfo::availableDevices(QAudio::AudioInput);
    } catch (...) {
        QLOG_FATAL() << "Crash in QAudioDeviceInfo::availableDevices(QAudio::AudioInput), Use defaultInputDevice instead!";
        inputs = {QAudioDeviceInfo::defaultInputDevice()};
    }
    // Ends the check even with items, because the format test below needs an input to work on.
    if (inputs.isEmpty()) {
        fail(Microphone, NoMic, deviceCode, deviceError, items);
        return false;
    }
    // The input recordings use: the default one, else the first.
    QAudioDeviceInfo input = QAudioDeviceInfo::defaultInputDevice();
    if (input.isNull())
        input = inputs.first();
    QLOG_DEBUG() << input.deviceName();
    if (!input.isFormatSupported(input.preferredFormat()) &&
        !fail(Microphone, MicFormat, deviceCode, deviceError, items))
        return false;
    // Evaluation order matters: fail() runs only when the microphone is muted, and its result
    // decides whether to stop.
    if (os->IsMicrophoneMuted() && !fail(Microphone, MicMuted, deviceCode, deviceError, items))
        return false;
    return true;
}

// Blocks until the request finishes or times out, but in a local event loop, so other events of
// this thread are handled meanwhile and may call into other code. As in microphoneCheck(), true
// with items does not mean that each step passed.
bool networkCheck(int& deviceCode, int& deviceError, QMap<QString, bool>* items)
{
    if (NetworkMonitor::instance()->isOnline()) {
        if (items)
            items->insert(ui("in_net", QStringLiteral("接入网络")), true);
    } else if (!fail(Network, NoNetwork, deviceCode, deviceError, items)) {
        return false;
    }

    const QString url = AppHelper::apiBaseUrl() + QStringLiteral("api-product/ipBlack/getClientIpAddress");
    QLOG_DEBUG() << url << "is started.";
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // abort() makes the reply emit finished, which ends the loop, and leaves an error set, so a
    // timeout is handled like an unreachable backend: no clock comparison and no failure. With
    // reply as context, the timer does nothing once the reply is gone.
    QTimer::singleShot(RequestTimeoutMs, reply, &QNetworkReply::abort);
    // A quit that comes before exec() has no effect, so waiting on a reply that is already
    // finished could hang.
    if (!reply->isFinished())
        loop.exec();

    bool passed = true;
    if (reply->error() != QNetworkReply::NoError) {
        // A backend that cannot be reached says nothing about this computer.
        QLOG_DEBUG() << reply->errorString();
    } else {
        QLOG_DEBUG() << url << "is available.";
        // The time is read from the HTTP "Date" header, so the body of the reply does not matter.
        // A missing or unreadable header is only logged and does not fail the check.
        const QDateTime server =
            QDateTime::fromString(QString::fromLatin1(reply->rawHeader("Date")), Qt::RFC2822Date);
        const QDateTime local = QDateTime::currentDateTime();
        if (!server.isValid()) {
            // secsTo() compares points in time, so a different time zone makes no difference. The
            // absolute value treats a clock that runs ahead like one that runs behind, and a
            // difference of exactly MaxClockSkewSecs still passes.
            QLOG_DEBUG() << "Invalid QDateTime format!";
        } else if (qAbs(server.secsTo(local)) <= MaxClockSkewSecs) {
            if (items)
                items->insert(ui("local_time_scss", QStringLiteral("服务器时间验证成功")), true);
        } else {
            QLOG_DEBUG() << "服务器时间与本地电脑时间不一致!";
            passed = fail(Network, ClockDiffers, deviceCode, deviceError, items);
        }
    }
    reply->deleteLater();
    if (!passed)
        return false;
    QLOG_DEBUG() << "一键检测已完成!";
    return true;
}

} // namespace SelfCheck
