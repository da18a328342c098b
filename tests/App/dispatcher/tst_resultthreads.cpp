// The output handlers of the voice flows while an engine's result thread
// (here a std::thread, which ThreadSanitizer follows) delivers to them and the
// main thread starts and stops them: what the two threads share is handed
// over under a lock or as an atomic. Run under ThreadSanitizer (ctest -L tsan)
// to see the hand-overs checked; elsewhere the texts are still compared.
#include "DispatcherFixture.h"
#include "TestMain.h"

#include "logic/businessLogic/SearchImp.h"
#include "logic/businessLogic/TypeImp.h"
#include "logic/businessLogic/recording/RecordImp.h"
#include "logic/businessLogic/workflow/WorkMessage.h"

#include <QDir>

#include <atomic>
#include <functional>
#include <thread>

using namespace DispatcherTest;

namespace {

// Delivers the results to the handler from a thread of its own, as an
// engine's result thread does, while the main thread runs between(); the
// main thread goes on at least `rounds` times and until the worker is done.
void fromResultThread(IWorkHandle& handler, DeviceContext* context, const QList<AsrResult>& results,
                      const std::function<void()>& between, int rounds = 20)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (AsrResult result : results) {
            auto message = QSharedPointer<WorkMessage>::create(context);
            message->type = NodeType_Asr;
            message->payload = &result;
            handler.messageHandle(message);
        }
        done = true;
    });
    for (int i = 0; i < rounds || !done; ++i) {
        between();
        QCoreApplication::processEvents();
    }
    worker.join();
}

QList<AsrResult> finals(const QString& text, int count)
{
    QList<AsrResult> list;
    for (int i = 0; i < count; ++i)
        list << final(text);
    return list;
}

} // namespace

class TestResultThreads : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppFolder> app;
    std::unique_ptr<Device> device;
    std::unique_ptr<UrlCatcher> catcher;

private slots:
    void initTestCase() { installLogCollector(); }
    void init()
    {
        app = std::make_unique<AppFolder>();
        device = std::make_unique<Device>();
        device->settings->search_engine = QStringLiteral("http://www.search.example/s?wd=");
        catcher = std::make_unique<UrlCatcher>();
        takeLog();
    }
    void cleanup()
    {
        catcher.reset();
        device.reset();
        app.reset();
    }

    // The listening flag and the collected text, while the key goes up and
    // down: after the last release a final result searches for what was
    // collected since the last press.
    void searchWhileTheKeyMoves()
    {
        SearchImp search;
        search.setContext(&device->context);
        search.startHandle();
        fromResultThread(search, &device->context, finals(QStringLiteral("词"), 300), [&] {
            search.stopHandle();
            search.startHandle();
        });
        search.startHandle();
        fromResultThread(search, &device->context, finals(QStringLiteral("天气"), 1), [] {}, 1);
        QCOMPARE(search.searchText(), QStringLiteral("天气"));
        search.stopHandle();
        catcher->urls.clear();
        fromResultThread(search, &device->context, finals(QStringLiteral("预报"), 1), [] {}, 1);
        QTRY_VERIFY(!catcher->urls.isEmpty());
        QCOMPARE(catcher->urls.last(), QStringLiteral("http://www.search.example/s?wd=%E5%A4%A9%E6%B0%94%E9%A2%84%E6%8A%A5"));
    }

    // The typed text of the flow, read by the main thread (the typing
    // translation window's text, the whole text, the next start) while
    // results come in.
    void typingTextWhileItIsRead()
    {
        device->settings->asr_typingOutputMode = 1;
        TypeImp typing(&device->context);
        typing.startHandle();
        QList<AsrResult> results;
        for (int i = 0; i < 2000; ++i)
            results << partial(QStringLiteral("字")) << final(QStringLiteral("字"));
        // What the main thread reads is always whole sentences.
        int torn = 0;
        fromResultThread(typing, &device->context, results, [&] {
            for (int i = 0; i < 50; ++i) {
                const QString seen = typing.allText();
                torn += seen != QString(seen.size(), QChar(0x5B57));
            }
            typing.receiveText(QStringLiteral("x"));
        });
        QCOMPARE(torn, 0);
        QCOMPARE(typing.allText(), QString(2000, QChar(0x5B57)));
        typing.stopHandle();
    }

    // The recording's own PCM, handed from start to stop while the source
    // writes blocks into it from another thread.
    void recordingBlocksWhileItStops()
    {
        const QString temp = AppHelper::appDir() + QStringLiteral("/record/temp");
        {
            RecordImp record;
            record.setContext(&device->context);
            record.startHandle();
            std::atomic<bool> done{false};
            std::thread source([&] {
                const QByteArray block(640, '\x11');
                for (int i = 0; i < 3000; ++i)
                    record.recordBlock(block);
                done = true;
            });
            for (int i = 0; i < 20 || !done; ++i) {
                record.stopHandle();
                record.startHandle();
                QCoreApplication::processEvents();
            }
            source.join();
            record.stopHandle();
        }
        // The end steps went with the handler, and so did every file.
        QTRY_COMPARE(QDir(temp).entryList({QStringLiteral("asr_*.pcm")}, QDir::Files), QStringList());
    }
};

CORVANE_TEST_GUI_MAIN(TestResultThreads)
#include "tst_resultthreads.moc"
