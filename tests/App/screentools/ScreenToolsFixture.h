#pragma once

// What the screen-tool tests share: the translation dialogs' fixture (a
// loopback translation service answering "<to>:<q>", a bound device with its
// settings record) and a loopback OCR service whose recognition answers the
// lines set in ocrLines, or an error once ocrFails is set.

#include "../overlays/TranslationFixture.h"

#include <QImage>
#include <QPainter>

namespace ScreenToolsTest {

using namespace TranslationTest;

class ScreenFixture : public DialogFixture
{
public:
    ScreenFixture()
    {
        QVERIFY2(ocr.listen(), "loopback OCR server");
        cloud->writeSettings({{"Engine/BaiduOcrHost", ocr.baseUrl()}});
        resetOcr();
    }

    // Forgets what the OCR server received; it answers ocrLines again, at once.
    void resetOcr()
    {
        ocr.clear();
        ocrFails = false;
        ocrDelayMs = 0;
        ocr.setHandler(QStringLiteral("/oauth/2.0/token"), [](const HttpRecordedRequest&) {
            return HttpScriptedReply::json(R"({"access_token":"24.tok","expires_in":2592000})");
        });
        ocr.setHandler(QStringLiteral("/rest/2.0/ocr/v1/general_basic"), [this](const HttpRecordedRequest&) {
            if (ocrFails)
                return HttpScriptedReply::json(R"({"error_code":216200,"error_msg":"empty image"})");
            QJsonArray words;
            for (const QString& line : ocrLines)
                words.append(QJsonObject{{"words", line}});
            HttpScriptedReply reply = HttpScriptedReply::json(
                QJsonDocument(QJsonObject{{"words_result_num", words.size()}, {"words_result", words}})
                    .toJson(QJsonDocument::Compact));
            reply.delayMs = ocrDelayMs;
            return reply;
        });
    }

    int recognitions() const
    {
        int n = 0;
        for (const HttpRecordedRequest& r : ocr.requests())
            n += r.path.endsWith(QLatin1String("general_basic")) ? 1 : 0;
        return n;
    }

    LoopbackHttpServer ocr;
    QStringList ocrLines{QStringLiteral("line1"), QStringLiteral("line2")};
    bool ocrFails = false;
    int ocrDelayMs = 0;
};

// A picture with two dark bars, as a page with two text lines.
inline QImage twoLineImage()
{
    QImage image(200, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(10, 10, 180, 20, Qt::black);
    painter.fillRect(10, 45, 120, 20, Qt::black);
    return image;
}

} // namespace ScreenToolsTest
