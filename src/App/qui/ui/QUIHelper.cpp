/*
 * Changes application-wide Qt state (locale codec, palette, style sheet, translator) and shows
 * modal message boxes. showMessageBox asks the installed handler first and builds a real box only
 * when there is none; showConfirmBox goes the same way. The state kept between calls is the
 * handler, guarded by its mutex, and the current translator.
 */
#include "qui/ui/QUIHelper.h"

#include "QsLog.h"
#include "qui/QuiResources.h"
#include "qui/ui/QUIMessageBox.h"
#include "util/AppHelper.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QJsonDocument>
#include <QPalette>
#include <QTextCodec>
#include <QTranslator>

#include <mutex>

namespace {

std::mutex g_handlerMutex;
QUIHelper::MessageBoxHandler g_handler;

// Owned here, parented to the application.
QTranslator* g_translator = nullptr;

const QLatin1String kPaletteRule("QPalette");
constexpr int kPaletteColourOffset = 20; // after "QPalette{background:"
constexpr int kPaletteColourLength = 7;  // "#rrggbb"

} // namespace

void QUIHelper::setUtf8Codec(bool on)
{
    if (on)
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));
}

void QUIHelper::setStyle(const QString& qssFile)
{
    QFile file(qssFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    const QString sheet = QString::fromUtf8(bytes.constData()); // up to the first NUL

    const int at = sheet.indexOf(kPaletteRule);
    if (at >= 0) {
        // The offset is 8 + 1 + 10 + 1 characters and allows no white space: "QPalette
        // {background:#112233" would yield ":#11223", which is no valid colour, and the palette
        // would stay as it is.
        const QString name = sheet.mid(at + kPaletteColourOffset, kPaletteColourLength);
        const QColor colour(name);
        if (colour.isValid())
            qApp->setPalette(QPalette(colour));
        else
            QLOG_WARN() << "style sheet" << qssFile << "has no palette colour at its QPalette rule:" << name;
    }
    qApp->setStyleSheet(sheet);
    file.close();
}

void QUIHelper::setTranslator(const QString& language)
{
    // Comes first because the path below points into the Qt resource system.
    QuiResources::init();
    const QString path = QStringLiteral(":/resource/translations/%1.qm").arg(language);
    if (!QFile::exists(path))
        return;
    if (g_translator) {
        QCoreApplication::removeTranslator(g_translator);
        delete g_translator;
        g_translator = nullptr;
    }
    g_translator = new QTranslator(QCoreApplication::instance());
    if (g_translator->load(path))
        QCoreApplication::installTranslator(g_translator);
}

QString QUIHelper::readJsonText(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QLOG_INFO() << "Failed to open file:" + path;
        return QString();
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // Only text that fails to parse gives a null document; an empty object is valid and is
    // returned as text.
    if (document.isNull()) {
        QLOG_INFO() << "Failed to parse JSON document:" + path;
        return QString();
    }
    return QString::fromUtf8(document.toJson(QJsonDocument::Indented));
}

void QUIHelper::setMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    g_handler = std::move(handler);
}

int QUIHelper::showMessageBox(const QString& text, int type)
{
    // The handler is copied under the lock and called after its release. The mutex is not
    // recursive, so a handler that opened another box or replaced itself would otherwise block
    // forever.
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        handler = g_handler;
    }
    if (handler)
        return handler(text, type);

    QUIMessageBox box(AppHelper::instance()->mainWidget());
    box.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    box.setMessage(text, type, 0);
    // exec runs a nested event loop, so other events of this thread, such as arriving replies, are
    // handled while the box is open.
    return box.exec();
}

int QUIHelper::showConfirmBox(const QString& text)
{
    return showMessageBox(text, QUIMessageBox::Confirm);
}
