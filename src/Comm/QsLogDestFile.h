#pragma once

#include "QsLogDest.h"

#include <QFile>
#include <QSharedPointer>
#include <QTextStream>

namespace QsLogging {

class QUILLET_COMM_EXPORT RotationStrategy
{
public:
    virtual ~RotationStrategy();

    virtual void takeFileInfo(const QFile& file) = 0;
    virtual void countMessage(const QString& message) = 0;
    virtual bool needsRotation() const = 0;
    virtual void rotateFiles() = 0;
    virtual QIODevice::OpenMode openModeFlag() const = 0;
};

class QUILLET_COMM_EXPORT NullRotationStrategy : public RotationStrategy
{
public:
    void takeFileInfo(const QFile&) override {}
    void countMessage(const QString&) override {}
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

class QUILLET_COMM_EXPORT FileDestination : public Destination
{
public:
    FileDestination(const QString& filePath, RotationStrategyPtr rotationStrategy);
    void write(const QString& message, Level level) override;
    bool isValid() override;

private:
    QFile mFile;
    QTextStream mOutputStream;
    RotationStrategyPtr mRotationStrategy;
};

// A file that takes only the levels lowest..highest (both inclusive).
class QUILLET_COMM_EXPORT LevelFileDestination : public FileDestination
{
public:
    LevelFileDestination(const QString& filePath, Level lowest, Level highest,
                         RotationStrategyPtr rotationStrategy);
    void write(const QString& message, Level level) override;

private:
    Level mHighest;
    Level mLowest;
};

} // namespace QsLogging
