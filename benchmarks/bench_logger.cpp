// Log lines per second through the logger into the four files that the program
// sets up at start, with its default limits: log.txt (every level), debug.txt
// (trace..debug), info.txt (info) and error.txt (warn..fatal), each rotated past
// 2 MiB with five backups.
#include "QsLog.h"
#include "QsLogDest.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextCodec>

#include <benchmark/benchmark.h>

using namespace QsLogging;

static void BM_LogLineIntoFourFiles(benchmark::State& state)
{
    QTemporaryDir dir;
    Logger::destroyInstance();
    Logger& logger = Logger::instance();
    logger.setLoggingLevel(DebugLevel);
    const MaxSizeBytes size(2 * 1024 * 1024);
    const MaxOldLogCount count(5);
    const auto levelFile = [&](const char* name, Level lowest, Level highest) {
        return DestinationFactory::MakeLevelFileDestination(dir.filePath(QLatin1String(name)), lowest,
                                                            highest, EnableLogRotation, size, count);
    };
    logger.addDestination(
        DestinationFactory::MakeFileDestination(dir.filePath("log.txt"), EnableLogRotation, size, count));
    logger.addDestination(levelFile("debug.txt", TraceLevel, DebugLevel));
    logger.addDestination(levelFile("info.txt", InfoLevel, InfoLevel));
    logger.addDestination(levelFile("error.txt", WarnLevel, FatalLevel));
    const QString device = QStringLiteral("AI-Mouse-01");
    int i = 0;
    for (auto _ : state) {
        if (i % 4 == 0)
            QLOG_INFO() << "device" << device << "key" << i << "pressed";
        else
            QLOG_DEBUG() << "report" << i << "bytes" << 32;
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    Logger::destroyInstance();
}
BENCHMARK(BM_LogLineIntoFourFiles);

static void BM_GatedStatement(benchmark::State& state)
{
    Logger::destroyInstance();
    Logger::instance().setLoggingLevel(InfoLevel);
    int i = 0;
    for (auto _ : state) {
        QLOG_TRACE() << "never built" << i++;
    }
    state.SetItemsProcessed(state.iterations());
    Logger::destroyInstance();
}
BENCHMARK(BM_GatedStatement);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
