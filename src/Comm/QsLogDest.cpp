/*
 * Creates the log's destinations, which callers hold only through a shared pointer to the base
 * class, and supplies that class's batch and encoding helpers. For a file, the path and limits
 * become a file destination with its own rotation strategy. Lines then arrive through writeLines,
 * which a destination overrides or leaves to call write for each line.
 */
#include "QsLogDest.h"

#include "QsLogDestConsole.h"
#include "QsLogDestFile.h"
#include "QsLogDestFunctor.h"

#include <QByteArray>
#include <QString>

namespace QsLogging {

Destination::~Destination() = default;

void Destination::writeLines(const LogLine* lines, int count)
{
    // The ready-made UTF-8 bytes are not passed on, so a destination that implements only write
    // has to encode the text itself when it needs bytes.
    for (int i = 0; i < count; ++i)
        write(*lines[i].message, lines[i].level);
}

QByteArray Destination::encodeLine(const QString& message)
{
    QByteArray bytes = message.toUtf8();
    // FileDestination subtracts exactly this one byte when it counts a line towards the size
    // limit.
    bytes.append('\n');
    return bytes;
}

// A size strategy keeps the name and size of one file, so each destination gets a new one.
static RotationStrategyPtr makeRotation(LogRotationOption rotation, const MaxSizeBytes& size,
                                        const MaxOldLogCount& count)
{
    if (rotation == EnableLogRotation) {
        auto* strategy = new SizeRotationStrategy;
        strategy->setMaximumSizeInBytes(size.size);
        strategy->setBackupCount(count.count);
        return RotationStrategyPtr(strategy);
    }
    // This strategy opens with Truncate, so without rotation earlier content is dropped when the
    // file is opened.
    return RotationStrategyPtr(new NullRotationStrategy);
}

DestinationPtr DestinationFactory::MakeFileDestination(const QString& filePath, LogRotationOption rotation,
                                                       const MaxSizeBytes& sizeInBytesToRotateAfter,
                                                       const MaxOldLogCount& oldLogsToKeep)
{
    return DestinationPtr(
        new FileDestination(filePath, makeRotation(rotation, sizeInBytesToRotateAfter, oldLogsToKeep)));
}

DestinationPtr DestinationFactory::MakeLevelFileDestination(const QString& filePath, Level lowest,
                                                            Level highest, LogRotationOption rotation,
                                                            const MaxSizeBytes& sizeInBytesToRotateAfter,
                                                            const MaxOldLogCount& oldLogsToKeep)
{
    return DestinationPtr(new LevelFileDestination(
        filePath, lowest, highest, makeRotation(rotation, sizeInBytesToRotateAfter, oldLogsToKeep)));
}

DestinationPtr DestinationFactory::MakeDebugOutputDestination()
{
    return DestinationPtr(new DebugOutputDestination);
}

DestinationPtr DestinationFactory::MakeFunctorDestination(Destination::LogFunction f)
{
    return DestinationPtr(new FunctorDestination(f));
}

DestinationPtr DestinationFactory::MakeFunctorDestination(QObject* receiver, const char* member)
{
    return DestinationPtr(new FunctorDestination(receiver, member));
}

} // namespace QsLogging
