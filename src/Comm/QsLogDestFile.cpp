#include "QsLogDestFile.h"

#include <QFileInfo>

#include <cstdio>

namespace QsLogging {

namespace {

// Failures of the file destinations go to standard error only, without a line end:
// the logger cannot log about itself.
void reportToStderr(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

RotationStrategy::~RotationStrategy() = default;

QIODevice::OpenMode NullRotationStrategy::openModeFlag() const
{
    return QIODevice::Truncate;
}

void SizeRotationStrategy::takeFileInfo(const QFile& file)
{
    mFileName = file.fileName();
    mCurrentSizeInBytes = QFileInfo(mFileName).size();
}

void SizeRotationStrategy::countMessage(const QString& message)
{
    mCurrentSizeInBytes += message.toUtf8().size();
}

bool SizeRotationStrategy::needsRotation() const
{
    return mCurrentSizeInBytes > mMaxSizeInBytes;
}

void SizeRotationStrategy::rotateFiles()
{
    if (mBackupsCount == 0) {
        if (!QFile::remove(mFileName))
            reportToStderr(QStringLiteral("QsLog: backup delete failed ") + mFileName);
        return;
    }

    const QString backupPattern = mFileName + QStringLiteral(".%1");
    int lastExistingBackupIndex = 0;
    for (int i = 1; i <= mBackupsCount; ++i) {
        if (!QFile::exists(backupPattern.arg(i)))
            break;
        lastExistingBackupIndex = qMin(i, mBackupsCount - 1);
    }

    for (int i = lastExistingBackupIndex; i >= 1; --i) {
        const QString oldName = backupPattern.arg(i);
        const QString newName = backupPattern.arg(i + 1);
        QFile::remove(newName);
        if (!QFile::rename(oldName, newName))
            reportToStderr(QStringLiteral("QsLog: could not rename backup ") + oldName +
                           QStringLiteral(" to ") + newName);
    }

    const QString newName = backupPattern.arg(1);
    if (QFile::exists(newName))
        QFile::remove(newName);
    if (!QFile::rename(mFileName, newName))
        reportToStderr(QStringLiteral("QsLog: could not rename log ") + mFileName + QStringLiteral(" to ") +
                       newName);
}

QIODevice::OpenMode SizeRotationStrategy::openModeFlag() const
{
    return QIODevice::Append;
}

void SizeRotationStrategy::setMaximumSizeInBytes(qint64 size)
{
    mMaxSizeInBytes = size;
}

void SizeRotationStrategy::setBackupCount(int backups)
{
    mBackupsCount = qMin(backups, MaxBackupCount);
}

FileDestination::FileDestination(const QString& filePath, RotationStrategyPtr rotationStrategy)
    : mRotationStrategy(rotationStrategy)
{
    mFile.setFileName(filePath);
    if (!mFile.open(QFile::WriteOnly | QFile::Text | mRotationStrategy->openModeFlag()))
        reportToStderr(QStringLiteral("QsLog: could not open log file ") + filePath);
    mOutputStream.setDevice(&mFile);
    mRotationStrategy->takeFileInfo(mFile);
}

void FileDestination::write(const QString& message, Level)
{
    mRotationStrategy->countMessage(message);
    if (mRotationStrategy->needsRotation()) {
        mOutputStream.setDevice(nullptr);
        mFile.close();
        mRotationStrategy->rotateFiles();
        if (!mFile.open(QFile::WriteOnly | QFile::Text | mRotationStrategy->openModeFlag()))
            reportToStderr(QStringLiteral("QsLog: could not reopen log file ") + mFile.fileName());
        mRotationStrategy->takeFileInfo(mFile);
        mOutputStream.setDevice(&mFile);
    }
    if (!mFile.isOpen())
        return; // a file that failed to open outputs nothing, silently
    mOutputStream << message << '\n';
    mOutputStream.flush();
}

bool FileDestination::isValid()
{
    return mFile.isOpen();
}

LevelFileDestination::LevelFileDestination(const QString& filePath, Level lowest, Level highest,
                                           RotationStrategyPtr rotationStrategy)
    : FileDestination(filePath, rotationStrategy), mHighest(highest), mLowest(lowest)
{}

void LevelFileDestination::write(const QString& message, Level level)
{
    if (level < mLowest || level > mHighest)
        return;
    FileDestination::write(message, level);
}

} // namespace QsLogging
