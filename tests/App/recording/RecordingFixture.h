#pragma once

// What the recording tests share: the cloud fixture's application folder and
// reports, and 127.0.0.1 servers as the speech service (AIUI), Baidu
// translation, object storage and the backend; a signed-in user; PCM made in
// the test and WAV files read back by soxi.

#include "AsrTestUtil.h"
#include "CloudFixture.h"

#include "config/language/Languages.h"
#include "logic/businessLogic/login/ILoginBL.h"
#include "logic/businessLogic/login/LoginBL.h"
#include "orm/data/UserVO.h"
#include "qui/control/Toast.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cmath>
#include <cstring>
#include <memory>

namespace RecordingTest {

using namespace CloudTest;
using TestSupport::LoopbackWebSocketServer;
using TestSupport::WsAnswer;
using TestSupport::WsFrame;

const char kSubmitV1[] = "/api/editiorSaveRecord";
const char kSubmitV2[] = "/api/api-product/irecordShare/editiorSaveRecord";
const char kPublicBase[] = "https://public.example/rec";
const char kBaiduSecret[] = "baidu-secret";
const qint64 kUserId = 7;

// 16 kHz mono s16le: a 440 Hz tone at half scale.
inline QByteArray tone(double seconds)
{
    const int samples = int(std::lround(seconds * 16000));
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const auto value = qint16(16000 * std::sin(2 * M_PI * 440 * i / 16000.0));
        std::memcpy(pcm.data() + 2 * i, &value, 2);
    }
    return pcm;
}

// What soxi says of a file for one of its flags ("-c", "-r", "-b", "-s").
inline QString soxi(const QString& flag, const QString& path)
{
    QProcess process;
    process.start("soxi", {flag, path});
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Files of the record folder's month folders.
inline QStringList filesIn(const QString& folder, const QString& pattern)
{
    QStringList found;
    const QDir dir(folder);
    for (const QString& month : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& name : QDir(dir.filePath(month)).entryList({pattern}, QDir::Files))
            found << dir.filePath(month) + "/" + name;
    return found;
}

inline QString toastText()
{
    return Toast::instance()->dialog() ? Toast::instance()->dialog()->text() : QString();
}

// Baidu's translation: "T[" + q + "]", or the service's error for a text
// holding "坏".
inline HttpScriptedReply baiduService(const HttpRecordedRequest& request)
{
    const QString q = request.query.queryItemValue("q", QUrl::FullyDecoded);
    if (q.contains(QStringLiteral("坏")))
        return HttpScriptedReply::json(R"({"error_code":"52003","error_msg":"UNAUTHORIZED USER"})");
    const QJsonObject reply{{"from", "zh"},
                            {"to", "jp"},
                            {"trans_result", QJsonArray{QJsonObject{{"src", q}, {"dst", "T[" + q + "]"}}}}};
    HttpScriptedReply answer = HttpScriptedReply::json(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    // Requests of one recording race each other; the sentence that ends the
    // recognition ("...啊") is answered last, as the service would in order.
    answer.delayMs = q.endsWith(QStringLiteral("啊")) ? 300 : 50;
    return answer;
}

// The AIUI messages a connection gets on its first audio; the end marker
// closes it.
inline LoopbackWebSocketServer::Script aiuiScript(QStringList messages)
{
    auto answered = std::make_shared<QSet<int>>();
    return [answered, messages](int connection, const WsFrame& frame) {
        if (frame.binary && frame.data == "--end--")
            return WsAnswer::close(1000);
        if (!frame.binary || answered->contains(connection))
            return WsAnswer::none();
        answered->insert(connection);
        WsAnswer answer;
        answer.texts = messages;
        return answer;
    };
}

// Audio bytes a connection got, the end marker left out.
inline int audioBytes(const TestSupport::WsConnectionRecord& connection)
{
    int bytes = 0;
    for (const WsFrame& frame : connection.frames)
        bytes += frame.binary && frame.data != "--end--" ? frame.data.size() : 0;
    return bytes;
}

inline bool endedStream(const TestSupport::WsConnectionRecord& connection)
{
    for (const WsFrame& frame : connection.frames)
        if (frame.binary && frame.data == "--end--")
            return true;
    return false;
}

// The servers and settings of one test program.
struct Services
{
    std::unique_ptr<Fixture> f;
    LoopbackHttpServer backend;
    LoopbackHttpServer storage;
    LoopbackHttpServer baidu;
    LoopbackWebSocketServer speech;
    QString recordFolder;
    QString asrLanguage;

    bool setUp(const QVariantMap& extraSettings = QVariantMap())
    {
        qRegisterMetaType<AsrResult>();
        installLogCollector();
        if (!backend.listen() || !storage.listen() || !baidu.listen() || !speech.listen())
            return false;
        f = std::make_unique<Fixture>();
        QVariantMap settings{{"Setting/AppServer", backend.hostAndPort()},
                             {"Setting/MainApiServer", backend.hostAndPort()},
                             {"Oss/Bucket", "rec"},
                             {"Oss/Endpoint", "oss-cn-test.example.com"},
                             {"Oss/AccessKeyId", "key-id"},
                             {"Oss/AccessKeySecret", encipher("storage-secret")},
                             {"Oss/UploadBase", storage.baseUrl()},
                             {"Oss/PublicBaseUrl", kPublicBase}};
        for (auto it = extraSettings.cbegin(); it != extraSettings.cend(); ++it)
            settings.insert(it.key(), it.value());
        f->writeSettings(settings);
        Configurations::instance().load();
        recordFolder = f->appDir.filePath("/record");
        Configurations::instance().defaultRecordPath = recordFolder;

        Engines::instance()->addEngine("百度翻译", "baidu-app", baidu.url("/api/trans/vip/translate"), "1435660288",
                                       kBaiduSecret, Engines::BAIDU_TRANS, Engines::TRANS);
        Languages::instance()->addLanguageSetting("日语", "TRANS", 1, "baidu-app,BAIDU_TRANS");
        EngineConfig* engine = Engines::instance()->addEngine("AIUI recording", "rec-app", speech.url("/v2/aiui"),
                                                              "rec-key", "", Engines::AIUI, Engines::ASR);
        engine->urls = {speech.url("/v2/aiui"), speech.url("/v2/aiui"), speech.url("/v2/aiui")};
        Languages::instance()->addLanguageSetting("中文简体,XF普通话", "ASR", 1, "rec-app,AIUI");
        Languages::LanguageParam* param =
            Languages::instance()->paramByKey(Languages::languageKey(Engines::AIUI, "中文简体,XF普通话"));
        if (!param || !Languages::instance()->settingByParam(Engines::TRANS, "jp"))
            return false;
        asrLanguage = param->fullParam();
        return true;
    }

    // Before each case: empty servers answering as the services do, an empty
    // record folder, a signed-in user.
    void reset()
    {
        currentDevice = f->device.get();
        for (LoopbackHttpServer* server : {&backend, &storage, &baidu})
            server->clear();
        speech.clear();
        backend.setDefaultReply(HttpScriptedReply::json(R"({"status":0,"msg":"","rc":"0","data":null})"));
        backend.setReply(kSubmitV1, HttpScriptedReply::json(R"({"resp_code":"0","datas":{"id":"r-41"}})"));
        backend.setReply(kSubmitV2, HttpScriptedReply::json(R"({"resp_code":"0","datas":{"id":"r-42"}})"));
        baidu.setHandler("/api/trans/vip/translate", baiduService);
        storage.setDefaultReply(HttpScriptedReply());
        QDir(recordFolder).removeRecursively();
        signIn();
        f->clearLog();
    }

    void signIn() const
    {
        QDir().mkpath(f->appDir.filePath("/config"));
        const QJsonObject user{{"id", kUserId}, {"name", "tester"}};
        TestSupport::writeFile(ILoginBL::userFilePath(), QJsonDocument(user).toJson(QJsonDocument::Compact));
        LoginBL::instance()->getUser();
    }

    // Requests of the backend to that path.
    QList<HttpRecordedRequest> requestsTo(const QString& path) const
    {
        QList<HttpRecordedRequest> found;
        for (const HttpRecordedRequest& r : backend.requests())
            if (r.path == path)
                found << r;
        return found;
    }
    QList<HttpRecordedRequest> puts() const
    {
        QList<HttpRecordedRequest> found;
        for (const HttpRecordedRequest& r : storage.requests())
            if (r.method == "PUT")
                found << r;
        return found;
    }
    QList<HttpRecordedRequest> translations() const { return baidu.requests(); }
};

} // namespace RecordingTest
