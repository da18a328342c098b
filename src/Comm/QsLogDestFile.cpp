/*
 * Writes log lines to a file and lets a rotation strategy decide when that file makes way for a
 * new one. Each accepted line is counted first; if the strategy then asks for rotation, pending
 * bytes go to the old file before it is closed, moved and reopened. The lines between two
 * rotations leave in a single write. Nothing here locks: file, batch buffer and size count rely on
 * LineWriter running one batch at a time.
 */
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
    // Append mode keeps earlier content, so counting starts from the size on disk; a missing file
    // gives 0.
    mCurrentSizeInBytes = QFileInfo(mFileName).size();
}

void RotationStrategy::countMessage(const QString& message, qint64)
{
    // Lets a strategy that implements only the one-argument form work with FileDestination, which
    // calls this one.
    countMessage(message);
}

void SizeRotationStrategy::countMessage(const QString& message)
{
    mCurrentSizeInBytes += message.toUtf8().size();
}

void SizeRotationStrategy::countMessage(const QString&, qint64 utf8Size)
{
    mCurrentSizeInBytes += utf8Size;
}

bool SizeRotationStrategy::needsRotation() const
{
    // Asked after a line is counted but before it is written: with a limit of 100 and 90 bytes
    // counted, a line of 20 gives 110, so it goes into the new file.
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
    // Finds the end of the unbroken run of backups from .1, capped one below the limit so that the
    // oldest is replaced. With 3 backups allowed and .1 to .3 present, the result is 2.
    for (int i = 1; i <= mBackupsCount; ++i) {
        if (!QFile::exists(backupPattern.arg(i)))
            break;
        lastExistingBackupIndex = qMin(i, mBackupsCount - 1);
    }

    // Highest first, so no backup lands on one not yet moved: .2 becomes .3, then .1 becomes .2.
    // QFile::rename does not overwrite, hence the removal before it.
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
    if (!openFile())
        reportToStderr(QStringLiteral("QsLog: could not open log file ") + filePath);
    mRotationStrategy->takeFileInfo(mFile);
}

bool FileDestination::openFile()
{
    return mFile.open(QFile::WriteOnly | QFile::Text | QFile::Unbuffered | mRotationStrategy->openModeFlag());
}

void FileDestination::write(const QString& message, Level level)
{
    const QByteArray utf8Line = encodeLine(message);
    const LogLine line{&message, &utf8Line, level};
    writeLines(&line, 1);
}

void FileDestination::writeLines(const LogLine* lines, int count)
{
    // A lone line is written from its own bytes; several are joined first.
    const QByteArray* single = nullptr;
    mBatch.resize(0);
    for (int i = 0; i < count; ++i) {
        const LogLine& line = lines[i];
        // Skipped before counting, so lines of other levels do not bring rotation closer.
        if (!takesLevel(line.level))
            continue;
        mRotationStrategy->countMessage(*line.message, line.utf8Line->size() - 1);
        if (mRotationStrategy->needsRotation()) {
            if (single)
                writeOut(*single);
            writeOut(mBatch);
            single = nullptr;
            mBatch.resize(0);
            rotate();
        }
        // Pending bytes are in single or in mBatch, never in both. For lines A, B and C, A is only
        // pointed to, B puts A and itself into mBatch, and C is appended.
        if (!single && mBatch.isEmpty()) {
            single = line.utf8Line;
            continue;
        }
        if (single) {
            mBatch.append(*single);
            single = nullptr;
        }
        mBatch.append(*line.utf8Line);
    }
    if (single)
        writeOut(*single);
    writeOut(mBatch);
}

void FileDestination::rotate()
{
    mFile.close();
    mRotationStrategy->rotateFiles();
    // If the size strategy could not move the file, append mode continues it and takeFileInfo
    // reads its real size again.
    if (!openFile())
        reportToStderr(QStringLiteral("QsLog: could not reopen log file ") + mFile.fileName());
    mRotationStrategy->takeFileInfo(mFile);
}

void FileDestination::writeOut(const QByteArray& bytes)
{
    // A file that failed to open outputs nothing, silently.
    if (!bytes.isEmpty() && mFile.isOpen())
        mFile.write(bytes);
}

bool FileDestination::isValid()
{
    return mFile.isOpen();
}

LevelFileDestination::LevelFileDestination(const QString& filePath, Level lowest, Level highest,
                                           RotationStrategyPtr rotationStrategy)
    : FileDestination(filePath, rotationStrategy), mHighest(highest), mLowest(lowest)
{}

bool LevelFileDestination::takesLevel(Level level) const
{
    return level >= mLowest && level <= mHighest;
}

} // namespace QsLogging
