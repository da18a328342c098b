/*
 * Serves the routes for the installed programs and for those picked for voice search, the
 * auto-keyword list. The programs come from the system helper on each request; the picks are
 * KeywordVO records with the program's name as keyword and its command as content. Picking and
 * unpicking change one record, while detectedAppList() replaces the whole list with everything
 * installed. Replies that show the picks go through autoKeywordList(), so they share one format.
 */
#include "logic/businessLogic/cefProxy/Handle_VoiceSearch.h"

#include "LangHelper.h"
#include "config/HotwordKeywordStore.h"
#include "logic/businessLogic/cefProxy/VoiceSearchReply.h"
#include "systems/IOsHelper.h"
#include "util/AppHelper.h"

#include <QBuffer>
#include <QDebug>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QJsonObject>
#include <QPixmap>

using namespace VoiceSearchReply;

namespace {

// The size of the shell's large icons.
const QSize kShellIconSize(32, 32);

DataHandler<KeywordVO>& autoKeywords()
{
    return HotwordKeywordStore::instance()->autokeywords;
}

// The argument order matters: name becomes the keyword, by which picks are found and removed, and
// path becomes the content, which autoKeywordList() sends as "iconPath".
KeywordVO autoKeyword(const QString& name, const QString& path)
{
    return KeywordVO(3, name, path,
                     LangHelper::getUIString(QStringLiteral("zdjcgjc"), QStringLiteral("自动检测关键词")));
}

// False for "", "0" and "false" in any case.
bool truthValue(const QString& text)
{
    return !(text.isEmpty() || text == QLatin1String("0") ||
             text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

// Both values must match exactly, case included, and within the same program: the name of one with
// the path of another is refused.
bool isInstalled(const QString& name, const QString& path)
{
    for (const SoftwareInfo& program : AppHelper::osHelper()->installedSoftware()) {
        if (program.name == name && program.path == path)
            return true;
    }
    return false;
}

// A null image or a failed encoding gives "", so callers can pass on what they got without testing
// it.
QString pngBase64(const QImage& image)
{
    if (image.isNull())
        return QString();
    // The buffer writes straight into png, which therefore has to be declared first and outlive
    // it. It must be open before save() can write to it.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return QString();
    return QString::fromLatin1(png.toBase64());
}

// Without a GUI application, or when the provider has no icon, the result is a null image, which
// pngBase64() turns into "".
QImage shellIcon(const QFileInfo& file)
{
    // Icons are pixmaps, which need the GUI application.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QIcon icon = QFileIconProvider().icon(file);
        if (!icon.isNull())
            return icon.pixmap(kShellIconSize).toImage();
    }
    qDebug() << "Failed to extract icon for file:" << file.filePath();
    return QImage();
}

} // namespace

QString Handle_VoiceSearch::fileIcon(const QString& path)
{
    const QFileInfo file(path);
    if (file.isFile() && file.isExecutable())
        return pngBase64(shellIcon(file));
    QImageReader reader(path);
    // The format is recognised from the data, so an image with a wrong or missing suffix still
    // loads.
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull())
        return QString();
    // The aspect ratio is not kept: a 100 x 50 image is stretched to fill 64 x 64.
    return pngBase64(image.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void Handle_VoiceSearch::autoKeywordList(QJsonArray& array) const
{
    for (const KeywordVO& record : qAsConst(autoKeywords().items)) {
        QJsonObject entry;
        entry.insert(QStringLiteral("iconPath"), record.content);
        entry.insert(QStringLiteral("name"), record.keyword);
        array.append(entry);
    }
}

CefResult Handle_VoiceSearch::installedAppList() const
{
    CefResult result(QStringLiteral("voiceSearch/installedAppList"));
    QJsonArray array;
    for (const SoftwareInfo& program : AppHelper::osHelper()->installedSoftware()) {
        QJsonObject entry;
        entry.insert(QStringLiteral("name"), program.name);
        // Only the name decides whether a program shows as picked, in line with checkedIconBox(),
        // which looks up and removes picks by name.
        entry.insert(QStringLiteral("checked"),
                     autoKeywords().findBy(QStringLiteral("keyword"), program.name) != nullptr);
        // The picture is made from program.icon, a different field from the path sent below as
        // "iconPath".
        entry.insert(QStringLiteral("icon"), fileIcon(program.icon));
        // What a pick stores and voice search starts: the program's command.
        entry.insert(QStringLiteral("iconPath"), program.path);
        array.append(entry);
    }
    return result.setSuccess(QStringLiteral("成功获取"), compact(array));
}

CefResult Handle_VoiceSearch::checkedIconBox(Params* params)
{
    CefResult result(QStringLiteral("voiceSearch/checkedIconBox"));
    if (!params || params->isEmpty())
        return result.setError(1, QStringLiteral("请求没有参数"), QString());
    if (!params->contains(QStringLiteral("checked")) || !params->contains(QStringLiteral("name")) ||
        !params->contains(QStringLiteral("iconPath")))
        return result.setError(1, QStringLiteral("请求参数错误"), QString());
    // The flag arrives as text: "0", "" and "FALSE" unpick, while other text such as "1" or "true"
    // picks.
    const bool checked = truthValue(params->value(QStringLiteral("checked")).toString());
    const QString name = params->value(QStringLiteral("name")).toString();
    // The page sends the path as URL-safe Base64 of its UTF-8 bytes. It has to be decoded before
    // isInstalled() compares it with the plain path.
    const QString path = QString::fromUtf8(QByteArray::fromBase64(
        params->value(QStringLiteral("iconPath")).toString().toLatin1(), QByteArray::Base64UrlEncoding));

    DataHandler<KeywordVO>& list = autoKeywords();
    int saved = 0;
    if (checked) {
        // Voice search starts what is stored here: only a program the system
        // lists, under its own name and command.
        if (!isInstalled(name, path))
            return result.setError(1, QStringLiteral("请求参数错误"), QString());
        // Picked already: a second record would outlive one unpick.
        if (!list.findBy(QStringLiteral("keyword"), name))
            saved = list.add(autoKeyword(name, path));
    } else {
        // Unpicking does not ask whether the program is installed, so a pick can still be removed
        // after its program is gone. The path plays no part here.
        saved = list.removeBy(QStringLiteral("keyword"), name);
    }
    if (saved != 0)
        return saveFailed(result);
    QJsonArray array;
    autoKeywordList(array);
    return result.setSuccess(QStringLiteral("成功操作"), compact(array));
}

CefResult Handle_VoiceSearch::updateUIState() const
{
    CefResult result(QStringLiteral("voiceSearch/updateUIState"));
    QJsonArray array;
    autoKeywordList(array);
    return result.setSuccess(QStringLiteral("成功获取"), compact(array));
}

// Unlike updateUIState(), which only reads the picks, this overwrites them: choices the user made
// before are replaced by all installed programs.
CefResult Handle_VoiceSearch::detectedAppList()
{
    CefResult result(QStringLiteral("voiceSearch/detectedAppList"));
    QVector<KeywordVO> records;
    for (const SoftwareInfo& program : AppHelper::osHelper()->installedSoftware())
        records.append(autoKeyword(program.name, program.path));
    // The list is replaced in one write, so a failed write leaves the old
    // list in memory and on disk alike.
    DataHandler<KeywordVO>& list = autoKeywords();
    // Taken before clear(), since it is the only copy to restore from if addAll() reports a
    // failure.
    const QVector<KeywordVO> before = list.items;
    list.items.clear();
    if (list.addAll(records) != 0) {
        list.items = before;
        return saveFailed(result);
    }
    QJsonArray array;
    autoKeywordList(array);
    return result.setSuccess(QStringLiteral("成功获取"), compact(array));
}
