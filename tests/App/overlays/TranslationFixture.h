#pragma once

// What the translation dialog tests share: a loopback Baidu translation
// service (answers "<to>:<q>", a text holding "slow" or "late" later than
// others, a text "fail" with an error), a loopback speech service and a
// recording speech output, a bound device with its settings record, and the
// reporting fixture of the cloud clients.

#include "../cloud/CloudFixture.h"

#include "config/Engines.h"
#include "config/language/Languages.h"
#include "config/setting/BaseSetting.h"
#include "logic/common/VoicePlayer.h"
#include "logic/common/fake/RecordingVoiceOutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace TranslationTest {

using namespace CloudTest;

inline HttpScriptedReply baiduReply(const HttpRecordedRequest& request)
{
    const QString q = request.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
    const QString to = request.query.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded);
    if (q == QLatin1String("fail"))
        return HttpScriptedReply::json(R"({"error_code":"54003","error_msg":"Invalid Access Limit"})");
    QJsonObject piece{{"src", q}, {"dst", to + QLatin1Char(':') + q}};
    QJsonObject body{{"from", "zh"}, {"to", to}, {"trans_result", QJsonArray{piece}}};
    HttpScriptedReply reply = HttpScriptedReply::json(QJsonDocument(body).toJson(QJsonDocument::Compact));
    reply.delayMs = q.contains(QLatin1String("slow")) ? 400 : q.contains(QLatin1String("late")) ? 200 : 0;
    return reply;
}

class DialogFixture
{
public:
    DialogFixture()
    {
        installLogCollector();
        QVERIFY2(backend.listen() && baidu.listen() && tts.listen(), "loopback servers");
        cloud = std::make_unique<CloudTest::Fixture>();
        Configurations::instance().appServer = backend.hostAndPort();
        cloud->writeSettings({{"Setting/TtsServer", tts.hostAndPort()}});
        resetServers();
        Engines::instance()->addEngine("百度翻译", "dialog-baidu", baidu.url("/api/trans/vip/translate"), "salt",
                                       "secret", Engines::BAIDU_TRANS, Engines::TRANS);
        Languages* languages = Languages::instance();
        languages->addLanguageSetting("英语", "TRANS", 1, "dialog-baidu,BAIDU_TRANS"); // "en"
        languages->addLanguageSetting("日语", "TRANS", 1, "dialog-baidu,BAIDU_TRANS"); // "jp"
        languages->addLanguageSetting("德语", "TRANS", 1, "dialog-baidu,BAIDU_TRANS"); // "de"
        output = std::make_shared<RecordingVoiceOutput::Record>();
        VoicePlayer::instance().setOutputFactory([r = output] { return std::make_unique<RecordingVoiceOutput>(r); });
        cloud->device->settings = &setting;
    }
    ~DialogFixture()
    {
        VoicePlayer::instance().setOutputFactory({});
        cloud->device->settings = nullptr;
    }

    // Forgets what the servers received and scripts their answers again.
    void resetServers()
    {
        for (LoopbackHttpServer* server : {&backend, &baidu, &tts})
            server->clear();
        backend.setDefaultReply(HttpScriptedReply::json(R"({"status":0,"msg":"","rc":"0","data":null})"));
        baidu.setHandler(QString(), baiduReply);
        tts.setDefaultReply(HttpScriptedReply::text("RIFF-speech"));
    }
    DeviceContext* device() const { return cloud->device.get(); }
    // How long each speech piece "plays" unless stopped.
    void setPlayMs(int ms)
    {
        std::lock_guard<std::mutex> lock(output->mutex);
        output->playMs = ms;
    }
    // The q of every translation request, in arrival order.
    QStringList translated() const
    {
        QStringList texts;
        for (const HttpRecordedRequest& r : baidu.requests())
            texts << r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
        return texts;
    }

    LoopbackHttpServer backend;
    LoopbackHttpServer baidu;
    LoopbackHttpServer tts;
    std::unique_ptr<CloudTest::Fixture> cloud;
    std::shared_ptr<RecordingVoiceOutput::Record> output;
    BaseSetting setting;
};

} // namespace TranslationTest
