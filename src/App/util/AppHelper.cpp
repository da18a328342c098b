/*
 * Resolves and handles files under the application folder, reads and writes small text formats,
 * and supplies text, number and random helpers. Relative paths are appended to appDir(), which
 * prefers the test override guarded by g_appDirMutex to Qt's own answer. Loaders read a file and
 * then parse it, savers build the whole text first and hand it to SafeFile, and most report
 * failure by returning false. INT_MAX and very large doubles stand for "no value" in the default
 * helpers. The random helpers draw from two separate generators, and seedRandom() affects only the
 * std::rand() one.
 */
#include "util/AppHelper.h"

#include "QsLog.h"
#include "systems/FileTree.h"
#include "util/LogStat.h"
#include "util/SafeFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextCodec>
#include <QThread>
#include <QUuid>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

// Full-width and ASCII marks together, compared character by character.
const QString kPunctuation = QStringLiteral("，？！。,.?!");

// Guards g_appDirOverride; an empty override means that none is set.
std::mutex g_appDirMutex;
QString g_appDirOverride;

// A path made only of separators, such as "/" or "//", comes back empty; removeAppDir() relies on
// this to recognise the application folder.
QString stripTrailingSeparators(QString path)
{
    while (path.endsWith(QLatin1Char('/')) || path.endsWith(QDir::separator()))
        path.chop(1);
    return path;
}

} // namespace

AppHelper* AppHelper::instance()
{
    // Never destroyed: it is reached until the very end of the process.
    static AppHelper* const helper = new AppHelper;
    return helper;
}

AppHelper::AppHelper() = default;

AppHelper::~AppHelper()
{
    closeRawDataFiles();
}

// --- Application folder and files ---------------------------------------------------------

QString AppHelper::appDir()
{
    {
        // The override is copied out under the lock, which is released before Qt is asked for the
        // real folder.
        std::lock_guard<std::mutex> lock(g_appDirMutex);
        if (!g_appDirOverride.isEmpty())
            return g_appDirOverride;
    }
    return QCoreApplication::applicationDirPath();
}

void AppHelper::setAppDirForTesting(const QString& path)
{
    std::lock_guard<std::mutex> lock(g_appDirMutex);
    QString clean = QDir::fromNativeSeparators(path);
    // Stops at one character so that "/" stays the root; stripped to nothing it would read as no
    // override. "/tmp/run//" becomes "/tmp/run".
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    g_appDirOverride = clean;
}

QString AppHelper::cachedAppDir()
{
    // The first call fixes the answer for the rest of the process: a later setAppDirForTesting()
    // changes appDir() but not this.
    static const QString dir = appDir();
    return dir;
}

void AppHelper::makeDir(const QString& path)
{
    QDir dir(path);
    // mkpath(".") creates the folder itself along with any missing parents.
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
}

void AppHelper::makeAppDir(const QString& relative)
{
    // Joined without a separator, so the relative part has to bring its leading "/".
    makeDir(appDir() + relative);
}

bool AppHelper::removeAppDir(const QString& relative)
{
    if (stripTrailingSeparators(relative).isEmpty()) {
        // Would be the application folder itself.
        QLOG_WARN() << "removeAppDir: no folder named in" << relative;
        return false;
    }
    return removeDirRecursively(appDir() + relative);
}

bool AppHelper::removeDirRecursively(const QString& path)
{
    // "cache/" would name what a link called cache points to: the entry itself
    // goes, a link as a link.
    return FileTree::removeTree(stripTrailingSeparators(path));
}

bool AppHelper::writeFile(const QString& path, const QByteArray& bytes)
{
    // The platform's text mode: CR LF on Windows, line feeds as they are here.
    QString error;
    if (!SafeFile::write(path, bytes, QIODevice::Text, &error)) {
        QLOG_WARN() << "can't write" << path << error;
        return false;
    }
    return true;
}

bool AppHelper::copyFile(const QString& from, const QString& to)
{
    // An existing target is never replaced; the caller has to remove it first.
    if (!QFile::exists(from) || QFile::exists(to))
        return false;
    return QFile::copy(from, to);
}

bool AppHelper::removeFile(const QString& path)
{
    return QFile::remove(path);
}

// Text mode turns CR LF into a plain line feed. On failure the caller's text keeps its old value.
bool AppHelper::readTextFile(const QString& path, QString* text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    *text = QString::fromUtf8(file.readAll());
    return true;
}

bool AppHelper::saveText(const QString& path, const QString& text)
{
    return SafeFile::write(path, text.toLocal8Bit());
}

// Empty items vanish, so "a,,b" gives two entries. The list is replaced on success and left alone
// when the file can't be read.
bool AppHelper::loadTextList(const QString& path, QStringList* list)
{
    QString text;
    if (!readTextFile(path, &text))
        return false;
    *list = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return true;
}

// Commas inside an item are not escaped: the item "a,b" would come back from loadTextList() as
// two.
bool AppHelper::saveTextList(const QString& path, const QStringList& list)
{
    return saveText(path, list.join(QLatin1Char(',')));
}

bool AppHelper::ensureAppFolder(const QString& path)
{
    QString full = path;
    // The ":/" test recognises drive paths such as "C:/data" as absolute. "record/x" has neither
    // mark and goes under appDir().
    if (!path.startsWith(QLatin1Char('/')) && !path.contains(QStringLiteral(":/")))
        full = QStringLiteral("%1/%2").arg(appDir(), path);
    return QDir().mkpath(full);
}

QString AppHelper::resourcePath(const QString& relative)
{
    const QString path = appDir() + relative;
    if (QFileInfo::exists(path))
        return QFileInfo(path).absoluteFilePath();
    QLOG_ERROR() << "资源不存在!:" << path;
    LogStat::Helper(4).stream() << "资源不存在!:" << path;
    return QString();
}

// Replaces what rows held. "1,2;;3" gives the two rows [1, 2] and [3].
void AppHelper::parseNumberTable(const QByteArray& bytes, QList<QList<QVariant>>* rows)
{
    rows->clear();
    const QString text = QString::fromLocal8Bit(bytes);
    for (const QString& rowText : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QList<QVariant> row;
        for (const QString& item : rowText.split(QLatin1Char(','), Qt::SkipEmptyParts))
            row << QVariant(item.trimmed().toDouble());
        // A row without items is written as nothing and would be gone after a
        // save, shifting the rows below it: it is no row from the start.
        if (!row.isEmpty())
            rows->append(row);
    }
}

// When the file can't be opened, rows keeps its old contents, since the clearing happens in
// parseNumberTable().
bool AppHelper::loadNumberTable(const QString& path, QList<QList<QVariant>>* rows)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    parseNumberTable(file.readAll(), rows);
    return true;
}

// The inverse of parseNumberTable(): [1, 2] and [3] become "1,2;3". An item whose text is empty is
// lost on the next load, and the items after it move one column left.
void AppHelper::numberTableToText(const QList<QList<QVariant>>& rows, QByteArray* bytes)
{
    QStringList rowTexts;
    for (const QList<QVariant>& row : rows) {
        QStringList items;
        for (const QVariant& v : row)
            items << v.toString();
        rowTexts << items.join(QLatin1Char(','));
    }
    *bytes = rowTexts.join(QLatin1Char(';')).toLocal8Bit();
}

bool AppHelper::saveNumberTable(const QString& path, const QList<QList<QVariant>>& rows)
{
    QByteArray bytes;
    numberTableToText(rows, &bytes);
    return SafeFile::write(path, bytes);
}

// Appends to columns without clearing it, so several tables can be collected by repeated calls. An
// empty tableName takes every table in the file, and tables that share a name all contribute.
bool AppHelper::loadDataConfig(const QString& fileName, const QString& tableName,
                               QVector<TableColumnConfig>* columns)
{
    const QString path = appDir() + QStringLiteral("/config/uiConfig/table/%1.xml").arg(fileName);
    QFile file(path);
    if (!file.exists()) {
        QLOG_WARN() << "UI配置文件不存在:" + path;
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        QLOG_WARN() << "UI配置读取失败:" + path + " ;" + file.errorString();
        return false;
    }
    QDomDocument doc;
    QString error;
    int line = 0;
    int column = 0;
    if (!doc.setContent(&file, &error, &line, &column)) {
        QLOG_WARN()
            << QStringLiteral(
                   "Error: Parse error occur when parse xml file %1 at line %2 column %3, error str %4")
                   .arg(path, QString::number(line), QString::number(column), error);
        return false;
    }
    // Records that a table matched, not that it had columns: a matching table without any still
    // counts as success.
    bool found = false;
    for (QDomElement table = doc.documentElement().firstChildElement(); !table.isNull();
         table = table.nextSiblingElement()) {
        const QString name = table.attribute(QStringLiteral("Name"));
        if (!tableName.isEmpty() && name != tableName)
            continue;
        found = true;
        // Column elements only: a comment or text between them is no column.
        for (QDomElement e = table.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            TableColumnConfig c;
            c.fieldName = e.attribute(QStringLiteral("FieldName"));
            c.fieldDisplayName = e.attribute(QStringLiteral("FieldDisplayName"));
            // Any case of "true" counts; a missing attribute or other text means not editable.
            c.edited = e.attribute(QStringLiteral("Edited")).toUpper() == QLatin1String("TRUE");
            // A missing or non-numeric width reads as 0.
            c.width = e.attribute(QStringLiteral("Width")).toInt();
            c.validation = e.attribute(QStringLiteral("Validation"));
            c.tableName = name;
            columns->append(c);
        }
    }
    if (!found) {
        QLOG_WARN() << QStringLiteral(
                           "AppHelper::loadDataConfig() - No finding the specified columns from XML %1")
                           .arg(path);
        return false;
    }
    return true;
}

// --- Text, numbers and identifiers -------------------------------------------------------

QString AppHelper::trimLeadingPunctuation(const QString& text)
{
    if (!text.isEmpty() && kPunctuation.contains(text.at(0)))
        return text.mid(1);
    return text;
}

// Drops the marks wherever they stand, also inside numbers: "3.14" becomes "314".
QString AppHelper::removePunctuation(const QString& text)
{
    QString out = text;
    for (const QChar c : kPunctuation)
        out.remove(c);
    return out;
}

QString AppHelper::join(const QStringList& list, const QString& separator)
{
    return list.join(separator);
}

QString AppHelper::joinInts(const QList<int>& list, const QString& separator)
{
    QStringList items;
    for (int v : list)
        items << QString::number(v);
    return items.join(separator);
}

// The first pair with the key wins, ignoring case: in "a=1&B=2" the key "b" gives "2". The value
// is everything after the first "=", so "k=x=y" gives "x=y", and it is not percent-decoded.
// Without a match the result is null, which textOrDefault() can replace.
QString AppHelper::queryValue(const QString& text, const QString& key)
{
    for (const QString& pair : text.split(QLatin1Char('&'))) {
        const int eq = pair.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (pair.left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return pair.mid(eq + 1);
    }
    return QString();
}

// Only a null text is replaced; one that is empty but not null was set on purpose and stays.
QString AppHelper::textOrDefault(const QString& text, const QString& defaultText)
{
    return text.isNull() ? defaultText : text;
}

// INT_MAX marks a missing value, as in fillIntIfNull().
int AppHelper::intOrDefault(int value, int defaultValue)
{
    return value == INT_MAX ? defaultValue : value;
}

// DBL_MAX, infinity and NaN all give the default, because none of them compares as smaller than
// the limit.
double AppHelper::doubleOrDefault(double value, double defaultValue)
{
    return value < DBL_MAX - 100 ? value : defaultValue;
}

void AppHelper::fillIntIfNull(int* value, int replacement)
{
    if (*value == INT_MAX)
        *value = replacement;
}

// Tiny values of either sign become exactly 0, for example -0.0000001. From 1e30 upwards the value
// counts as missing and takes the default; large negative values stay.
void AppHelper::cleanDouble(double* value, double defaultValue)
{
    if (std::fabs(*value) < 1e-6)
        *value = 0;
    else if (*value >= 1e30)
        *value = defaultValue;
}

void AppHelper::assignIfEmpty(QString* text, const QString& value)
{
    if (text->isEmpty())
        *text = value;
}

// Scales 32 random bits onto span whole numbers counted from base. For 1 to 6 with both bounds
// included, base is 1 and span 6; a draw of half the 32-bit range gives 1 + 3 = 4, and the largest
// draw gives 6.
double AppHelper::randomInt(int min, int max, bool includeMin, bool includeMax)
{
    const quint64 r = QRandomGenerator::global()->generate();
    const qint64 base = includeMin ? qint64(min) : qint64(min) + 1;
    // 64-bit arithmetic, since the distance between two ints can exceed an int.
    qint64 span = qint64(max) - base;
    if (includeMax)
        span += 1;
    // An empty range yields base: 5 to 5 with only the minimum included gives 5. A negative span
    // must not get further, as the unsigned cast would make it huge.
    if (span <= 0)
        return double(base);
    // span is at most 2^32 and the draw is below 2^32, so the product fits 64 bits and the shifted
    // result stays below span.
    return double(base + qint64((quint64(span) * r) >> 32));
}

// Only 100 different results, never b itself: from 2 to 4 they run from 2.00 to 3.98 in steps of
// 0.02. Repeatable through std::srand(), unlike randomInt().
double AppHelper::randomFloat(double a, double b)
{
    return a + (std::rand() % 100) / 100.0 * std::fabs(b - a);
}

// Each entry is an "x,y" text with eight decimals, inside the rectangle that starts at x, y. With
// x = 10, width = 4 and u = 0.5 the first part is "12.00000000". The decimal sign is a point in
// every locale, so the comma can only be the separator.
QStringList AppHelper::randomPoints(int n, double x, double y, double width, double height)
{
    QStringList points;
    for (int i = 0; i < n; ++i) {
        const double u = QRandomGenerator::global()->generateDouble();
        const double v = QRandomGenerator::global()->generateDouble();
        points << QStringLiteral("%1,%2").arg(x + u * width, 0, 'f', 8).arg(y + v * height, 0, 'f', 8);
    }
    return points;
}

void AppHelper::seedRandom()
{
    const QTime now = QTime::currentTime();
    // Built from the seconds and milliseconds alone, so there are 60000 possible seeds, 0 to
    // 59999.
    std::srand(static_cast<unsigned>(now.second() * 1000 + now.msec()));
}

void AppHelper::sleepMs(int ms)
{
    // Zero and negative times return at once; cast to unsigned, a negative one would become an
    // enormous wait.
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

QString AppHelper::createUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QByteArray AppHelper::toUtf8(const QString& text)
{
    if (text.isEmpty())
        return QByteArray();
    return QTextCodec::codecForName("utf-8")->fromUnicode(text);
}

QString AppHelper::fromUtf8(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QString();
    return QTextCodec::codecForName("utf-8")->toUnicode(bytes);
}

// The key repeats along the text. Applying the same key twice restores the text as long as the
// mixed bytes are valid UTF-8, which holds when both are ASCII: "A" (0x41) with "k" (0x6B) gives
// "*" (0x2A), and "*" with "k" gives "A" again.
QString AppHelper::xorWithKey(const QString& text, const QString& key)
{
    if (text.isEmpty())
        return QString();
    QByteArray bytes = toUtf8(text);
    const QByteArray k = key.toUtf8();
    // Must come before the loop, where an empty key would mean a modulo by zero.
    if (k.isEmpty())
        return text;
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes.at(i) ^ k.at(i % k.size()));
    return fromUtf8(bytes);
}

int AppHelper::workMode() const
{
    return m_workMode;
}

void AppHelper::setWorkMode(int mode)
{
    m_workMode = mode;
}
