#pragma once

#include "QsLogDest.h"

#include <QFile>
#include <QSharedPointer>

namespace QsLogging {

class QUILLET_COMM_EXPORT RotationStrategy
{
public:
    virtual ~RotationStrategy();

    virtual void takeFileInfo(const QFile& file) = 0;
    virtual void countMessage(const QString& message) = 0;
    // countMessage for a line whose UTF-8 form (without line end) has
    // utf8Size bytes; the default counts the text.
    virtual void countMessage(const QString& message, qint64 utf8Size);
    virtual bool needsRotation() const = 0;
    virtual void rotateFiles() = 0;
    virtual QIODevice::OpenMode openModeFlag() const = 0;
};

class QUILLET_COMM_EXPORT NullRotationStrategy : public RotationStrategy
{
public:
    void takeFileInfo(const QFile&) override {}
    void countMessage(const QString&) override {}
    void countMessage(const QString&, qint64) override {}
    bool needsRotation() const override { return false; }
    void rotateFiles() override {}
    QIODevice::OpenMode openModeFlag() const override;
};

class QUILLET_COMM_EXPORT SizeRotationStrategy : public RotationStrategy
{
public:
    static constexpr int MaxBackupCount = 10;

    void takeFileInfo(const QFile& file) override;
    void countMessage(const QString& message) override;
    void countMessage(const QString& message, qint64 utf8Size) override;
    bool needsRotation() const override;
    void rotateFiles() override;
    QIODevice::OpenMode openModeFlag() const override;

    void setMaximumSizeInBytes(qint64 size);
    void setBackupCount(int backups);

private:
    QString mFileName;
    qint64 mCurrentSizeInBytes = 0;
    qint64 mMaxSizeInBytes = 0;
    int mBackupsCount = 0;
};

typedef QSharedPointer<RotationStrategy> RotationStrategyPtr;

// Lines are written as UTF-8 (the local 8-bit encoding the program sets at
// start) to an unbuffered file: the lines of one batch with one write, which is
// their flush, before the statements that made them return.
class QUILLET_COMM_EXPORT FileDestination : public Destination
{
public:
    FileDestination(const QString& filePath, RotationStrategyPtr rotationStrategy);
    void write(const QString& message, Level level) override;
    void writeLines(const LogLine* lines, int count) override;
    bool isValid() override;

protected:
    virtual bool takesLevel(Level) const { return true; }

private:
    bool openFile();
    void rotate();
    void writeOut(const QByteArray& bytes);

    QFile mFile;
    RotationStrategyPtr mRotationStrategy;
    QByteArray mBatch; // kept, so its room is reused
};

// A file that takes only the levels lowest..highest (both inclusive).
class QUILLET_COMM_EXPORT LevelFileDestination : public FileDestination
{
public:
    LevelFileDestination(const QString& filePath, Level lowest, Level highest,
                         RotationStrategyPtr rotationStrategy);

protected:
    bool takesLevel(Level level) const override;

private:
    Level mHighest;
    Level mLowest;
};

} // namespace QsLogging
