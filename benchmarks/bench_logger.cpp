// Log lines per second into the four files that the program sets up at start,
// with its default limits: log.txt (every level), debug.txt (trace..debug),
// info.txt (info) and error.txt (warn..fatal), each rotated past 2 MiB with five
// backups and flushed on every line. The same lines go through spdlog with four
// rotating file sinks of the same ranges, for comparison; one thread and eight.
//
// Every fourth line is info, the others debug, as a device's busy moments look.
#define SPDLOG_LEVEL_NAMES                                                                                   \
    {                                                                                                        \
        "TRACE", "DEBUG", "INFO ", "WARN ", "ERROR", "FATAL", ""                                             \
    }

#include "QsLog.h"
#include "QsLogDest.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextCodec>

#include <benchmark/benchmark.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <memory>

using namespace QsLogging;

namespace {

const qint64 kMaxSize = 2 * 1024 * 1024;
const int kBackups = 5;

std::unique_ptr<QTemporaryDir> g_dir;
std::shared_ptr<spdlog::logger> g_spdlog;

std::string filePath(const char* name)
{
    return g_dir->filePath(QLatin1String(name)).toStdString();
}

void setUpLogger(const benchmark::State&)
{
    g_dir = std::make_unique<QTemporaryDir>();
    Logger::destroyInstance();
    Logger& logger = Logger::instance();
    logger.setLoggingLevel(DebugLevel);
    const MaxSizeBytes size(kMaxSize);
    const MaxOldLogCount count(kBackups);
    const auto levelFile = [&](const char* name, Level lowest, Level highest) {
        return DestinationFactory::MakeLevelFileDestination(g_dir->filePath(QLatin1String(name)), lowest,
                                                            highest, EnableLogRotation, size, count);
    };
    logger.addDestination(
        DestinationFactory::MakeFileDestination(g_dir->filePath("log.txt"), EnableLogRotation, size, count));
    logger.addDestination(levelFile("debug.txt", TraceLevel, DebugLevel));
    logger.addDestination(levelFile("info.txt", InfoLevel, InfoLevel));
    logger.addDestination(levelFile("error.txt", WarnLevel, FatalLevel));
}

void tearDownLogger(const benchmark::State&)
{
    Logger::destroyInstance();
    g_dir.reset();
}

// A rotating file that takes only the levels lowest..highest, as the
// logger's level files do; spdlog's own sinks have a lower bound only.
class LevelRangeSink : public spdlog::sinks::sink
{
public:
    LevelRangeSink(const std::string& path, spdlog::level::level_enum lowest,
                   spdlog::level::level_enum highest)
        : m_file(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, kMaxSize, kBackups)),
          m_highest(highest)
    {
        set_level(lowest);
    }
    void log(const spdlog::details::log_msg& msg) override
    {
        if (msg.level <= m_highest)
            m_file->log(msg);
    }
    void flush() override { m_file->flush(); }
    void set_pattern(const std::string& pattern) override { m_file->set_pattern(pattern); }
    void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override
    {
        m_file->set_formatter(std::move(formatter));
    }

private:
    std::shared_ptr<spdlog::sinks::rotating_file_sink_mt> m_file;
    spdlog::level::level_enum m_highest;
};

void setUpSpdlog(const benchmark::State&)
{
    using namespace spdlog::level;
    g_dir = std::make_unique<QTemporaryDir>();
    std::vector<spdlog::sink_ptr> sinks{
        std::make_shared<spdlog::sinks::rotating_file_sink_mt>(filePath("log.txt"), kMaxSize, kBackups),
        std::make_shared<LevelRangeSink>(filePath("debug.txt"), trace, debug),
        std::make_shared<LevelRangeSink>(filePath("info.txt"), info, info),
        std::make_shared<LevelRangeSink>(filePath("error.txt"), warn, critical),
    };
    g_spdlog = std::make_shared<spdlog::logger>("bench", sinks.begin(), sinks.end());
    g_spdlog->set_level(debug);
    // The logger's own line: "[", level text, blank, local time, blank, "] ", body.
    g_spdlog->set_pattern("[%l %Y-%m-%dT%H:%M:%S.%e ] %v");
    g_spdlog->flush_on(trace);
}

void tearDownSpdlog(const benchmark::State&)
{
    g_spdlog.reset();
    g_dir.reset();
}

void BM_LoggerFourFiles(benchmark::State& state)
{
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
}
BENCHMARK(BM_LoggerFourFiles)
    ->Setup(setUpLogger)
    ->Teardown(tearDownLogger)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();

// The body the logger's statement makes: source path, "@", line, the items
// each followed by a blank, texts in double quotes.
void BM_SpdlogFourFiles(benchmark::State& state)
{
    const std::string device = "AI-Mouse-01";
    int i = 0;
    for (auto _ : state) {
        if (i % 4 == 0)
            g_spdlog->info("{} @ {} device \"{}\" key {} pressed ", __FILE__, __LINE__, device, i);
        else
            g_spdlog->debug("{} @ {} report {} bytes {} ", __FILE__, __LINE__, i, 32);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpdlogFourFiles)
    ->Setup(setUpSpdlog)
    ->Teardown(tearDownSpdlog)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();

void BM_GatedStatement(benchmark::State& state)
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
