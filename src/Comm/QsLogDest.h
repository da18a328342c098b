#pragma once

#include "QsLogLevel.h"
#include "comm_global.h"

#include <QSharedPointer>
#include <QtGlobal>

class QByteArray;
class QObject;
class QString;

namespace QsLogging {

// A finished line as the logger hands it on: the text, its UTF-8 bytes
// followed by a line feed (Destination::encodeLine, made once for all
// destinations) and its level.
struct LogLine
{
    const QString* message;
    const QByteArray* utf8Line;
    Level level;
};

class QUILLET_COMM_EXPORT Destination
{
public:
    typedef void (*LogFunction)(const QString& message, Level level);

    virtual ~Destination();
    virtual void write(const QString& message, Level level) = 0;
    // Whether the destination was created correctly.
    virtual bool isValid() = 0;

    // What the logger calls: the lines of one batch, in order (a single
    // line unless statements of several threads met). The default passes each
    // text to write(); file destinations write the bytes of all at once.
    virtual void writeLines(const LogLine* lines, int count);
    // The line's UTF-8 bytes followed by a line feed.
    static QByteArray encodeLine(const QString& message);
};
typedef QSharedPointer<Destination> DestinationPtr;

enum LogRotationOption { DisableLogRotation = 0, EnableLogRotation = 1 };

struct QUILLET_COMM_EXPORT MaxSizeBytes
{
    MaxSizeBytes() : size(0) {}
    explicit MaxSizeBytes(qint64 size_) : size(size_) {}
    qint64 size;
};

struct QUILLET_COMM_EXPORT MaxOldLogCount
{
    MaxOldLogCount() : count(0) {}
    explicit MaxOldLogCount(int count_) : count(count_) {}
    int count;
};

class QUILLET_COMM_EXPORT DestinationFactory
{
public:
    static DestinationPtr MakeFileDestination(const QString& filePath,
                                              LogRotationOption rotation = DisableLogRotation,
                                              const MaxSizeBytes& sizeInBytesToRotateAfter = MaxSizeBytes(),
                                              const MaxOldLogCount& oldLogsToKeep = MaxOldLogCount());
    static DestinationPtr
    MakeLevelFileDestination(const QString& filePath, Level lowest, Level highest,
                             LogRotationOption rotation = DisableLogRotation,
                             const MaxSizeBytes& sizeInBytesToRotateAfter = MaxSizeBytes(),
                             const MaxOldLogCount& oldLogsToKeep = MaxOldLogCount());
    static DestinationPtr MakeDebugOutputDestination();
    static DestinationPtr MakeFunctorDestination(Destination::LogFunction f);
    static DestinationPtr MakeFunctorDestination(QObject* receiver, const char* member);
};

} // namespace QsLogging
