/*
 * Draws icons as characters of icon fonts. The first lookup loads one helper per entry of kFonts;
 * the static calls then pick a helper by glyph or by the forced selector and pass the work to it.
 * A helper either sets the glyph as text on a widget or paints it into a pixmap. For styled
 * buttons it keeps the pixmaps of four states in lists parallel to m_buttons, and eventFilter()
 * and toggled() choose from them by the button's index. Loading fonts needs the application
 * object, so the first lookup must come after its creation.
 */
#include "util/IconHelper.h"

#include "QsLog.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRawFont>
#include <QToolButton>

// The fonts' resource file sits in a static library: it has to be registered
// by hand, from the global namespace.
static void initIconFontResources()
{
    Q_INIT_RESOURCE(corvane_fonts);
}

namespace {

struct IconFontFile
{
    const char* family;
    const char* file;
};

// The position is the selector: setIconFontType() forces 0 to 3, iconfontFont() to weatherFont()
// use the same indexes, and helperForGlyph() falls back on 0 and 1. A new entry belongs at the
// end, and helperForGlyph() reaches it only once its limit of 3 is raised.
const IconFontFile kFonts[] = {
    {"iconfont", ":/resource/font/iconfont.ttf"},
    {"FontAwesome", ":/resource/font/fontawesome-webfont.ttf"},
    {"Font Awesome 6 Pro Regular", ":/resource/font/fa-regular-400.ttf"},
    {"pe-icon-set-weather", ":/resource/font/pe-icon-set-weather.ttf"},
};

// The helpers live until the process ends. Their list is never destroyed, so
// they stay reachable to the end rather than being orphaned at static
// destruction.
QList<IconHelper*>& g_instances = *new QList<IconHelper*>;
bool g_initialised = false;
int g_selector = -1;

IconHelper* instanceAt(int selector)
{
    // Loading first fills the list. value() gives null for an index outside it, and the callers
    // dereference the result untested, so selector has to be 0 to 3.
    IconHelper::initFont();
    return g_instances.value(selector);
}

} // namespace

IconHelper::IconHelper(const QString& fontFile, const QString& family, QObject* parent) : QObject(parent)
{
    QFontDatabase database;
    if (!database.families().contains(family) && QFile::exists(fontFile)) {
        const int id = QFontDatabase::addApplicationFont(fontFile);
        QLOG_DEBUG() << "add font" << family;
        if (id < 0 || QFontDatabase::applicationFontFamilies(id).isEmpty()) {
            QLOG_DEBUG() << QStringLiteral("load %1 error").arg(family);
        }
    }
    // Asked again after loading, since a file can load and still carry another family name.
    // Without the family m_iconFont is not set here, but the helper still takes its place in the
    // list, so the positions hold.
    if (QFontDatabase().families().contains(family)) {
        m_iconFont = QFont(family);
        m_iconFont.setHintingPreference(QFont::PreferNoHinting);
    }
}

IconHelper::~IconHelper() = default;

QList<int> IconHelper::programGlyphs()
{
    return {GlyphMenu, GlyphMinimize, GlyphMaximize, GlyphRestore, GlyphClose, GlyphRefresh, GlyphAdd};
}

QList<int> IconHelper::missingGlyphs(const QFont& font, const QList<int>& glyphs)
{
    const QFontMetrics metrics(font);
    // The metrics also look into fallback fonts; the glyph must be in the
    // family's own font file.
    const QRawFont raw = QRawFont::fromFont(font);
    // Qt substitutes another font for an unknown family. The differing family name reveals that,
    // and then the whole list counts as missing, even where the substitute has the codes.
    const bool ownFont = raw.isValid() && raw.familyName() == font.family();
    QList<int> missing;
    for (int glyph : glyphs) {
        if (!ownFont || !metrics.inFontUcs4(uint(glyph)) || !raw.supportsCharacter(uint(glyph)))
            missing << glyph;
    }
    return missing;
}

void IconHelper::initFont()
{
    if (g_initialised)
        return;
    g_initialised = true;
    // The ":/" paths exist only once the resource is registered, so this precedes the
    // constructors, which skip a file they cannot find.
    initIconFontResources();
    for (const IconFontFile& font : kFonts)
        g_instances << new IconHelper(QString::fromLatin1(font.file), QString::fromLatin1(font.family));
    // A glyph the font lacks draws an empty box: say so once, at the start.
    const QFont iconfont = g_instances.at(0)->iconFont();
    for (int glyph : missingGlyphs(iconfont, programGlyphs())) {
        const QString code = QString::number(glyph, 16).toUpper();
        QLOG_WARN() << QStringLiteral(
                           "icon glyph U+%1 is not in the font \"%2\": its button shows an empty box")
                           .arg(code, QString::fromLatin1(kFonts[0].family));
    }
}

QList<IconHelper*> IconHelper::instances()
{
    return g_instances;
}

void IconHelper::setIconFontType(int selector)
{
    // Takes effect at the next lookup; icons already drawn stay as they are. A negative value
    // returns to the choice by glyph code.
    g_selector = selector;
}

int IconHelper::iconFontType()
{
    return g_selector;
}

IconHelper* IconHelper::helperForGlyph(int glyph)
{
    initFont();
    if (g_selector < 0) {
        // Both ranges include their ends: 0xE502 and 0xE600 go to entry 0, while 0xE800, in the
        // gap between the ranges, and 0xF015 go to entry 1.
        const bool iconfont = (glyph >= 0xE502 && glyph <= 0xE792) || (glyph >= 0xE8D6 && glyph <= 0xEA5C);
        return g_instances.value(iconfont ? 0 : 1);
    }
    if (g_selector <= 3)
        return g_instances.value(g_selector);
    return g_instances.value(1);
}

void IconHelper::setIcon(QAbstractButton* button, int glyph, int pixelSize)
{
    helperForGlyph(glyph)->setIconOf(button, glyph, pixelSize);
}

void IconHelper::setLabelIcon(QLabel* label, int glyph, int pixelSize)
{
    helperForGlyph(glyph)->setIconOf(label, glyph, pixelSize);
}

bool IconHelper::addOtfFont(const QString& fontFile, QFont& font)
{
    // The caller's font is written only on success; on false it is as it was.
    if (!QFile::exists(fontFile))
        return false;
    const int id = QFontDatabase::addApplicationFont(fontFile);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        return false;
    QLOG_DEBUG() << "add otf Font : " << families.first();
    font = QFont(families.first());
    return true;
}

QFont IconHelper::iconfontFont()
{
    return instanceAt(0)->iconFont();
}

QFont IconHelper::fontAwesomeFont()
{
    return instanceAt(1)->iconFont();
}

QFont IconHelper::fontAwesome6Font()
{
    return instanceAt(2)->iconFont();
}

QFont IconHelper::weatherFont()
{
    return instanceAt(3)->iconFont();
}

void IconHelper::setIconOf(QAbstractButton* button, int glyph, int pixelSize)
{
    // m_iconFont keeps the size of its last use, so the size is set before drawing. The widget
    // receives its own copy, which later sizes do not alter.
    m_iconFont.setPixelSize(pixelSize);
    button->setFont(m_iconFont);
    button->setText(QChar(glyph));
}

void IconHelper::setIconOf(QLabel* label, int glyph, int pixelSize)
{
    m_iconFont.setPixelSize(pixelSize);
    label->setFont(m_iconFont);
    label->setText(QChar(glyph));
}

QPixmap IconHelper::getPixmap(const QColor& color, int glyph, int pixelSize, int width, int height, int flags)
{
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    painter.setPen(color);
    m_iconFont.setPixelSize(pixelSize);
    painter.setFont(m_iconFont);
    painter.drawText(pixmap.rect(), flags, QChar(glyph));
    painter.end();
    return pixmap;
}

QPixmap IconHelper::getPixmapFor(const QColor& color, int glyph, int pixelSize, int width, int height,
                                 int flags)
{
    return helperForGlyph(glyph)->getPixmap(color, glyph, pixelSize, width, height, flags);
}

void IconHelper::setPixmap(QAbstractButton* button, const QColor& color, int glyph, int pixelSize, int width,
                           int height, int flags)
{
    button->setIcon(QIcon(getPixmap(color, glyph, pixelSize, width, height, flags)));
}

void IconHelper::setPixmapFor(QAbstractButton* button, const QColor& color, int glyph, int pixelSize,
                              int width, int height, int flags)
{
    helperForGlyph(glyph)->setPixmap(button, color, glyph, pixelSize, width, height, flags);
}

void IconHelper::setStyle(QWidget* widget, const QList<QPushButton*>& buttons, const QList<int>& glyphs,
                          const StyleColor& style)
{
    setStyle(widget, QList<QAbstractButton*>(buttons.begin(), buttons.end()), glyphs, style);
}

void IconHelper::setStyle(QWidget* widget, const QList<QToolButton*>& buttons, const QList<int>& glyphs,
                          const StyleColor& style)
{
    setStyle(widget, QList<QAbstractButton*>(buttons.begin(), buttons.end()), glyphs, style);
}

void IconHelper::setStyle(QWidget* widget, const QList<QAbstractButton*>& buttons, const QList<int>& glyphs,
                          const StyleColor& style)
{
    // A button takes the glyph at its own position, so lists of different length are refused and
    // nothing changes.
    Q_UNUSED(widget)
    if (buttons.size() != glyphs.size())
        return;
    const QSize iconSize(style.iconWidth, style.iconHeight);
    for (int i = 0; i < buttons.size(); ++i) {
        QAbstractButton* button = buttons.at(i);
        const int known = m_buttons.indexOf(button);
        // When a button is styled again, its old connection and entry go first: a second
        // connection would run toggled() twice, and indexOf() would keep finding the old pixmaps
        // ahead of the new ones.
        if (known >= 0) {
            disconnect(button, &QAbstractButton::toggled, this, &IconHelper::toggled);
            button->removeEventFilter(this);
            dropAt(known);
        }
        const auto draw = [&](const QString& colour) {
            return getPixmap(colour, glyphs.at(i), style.iconSize, iconSize.width(), iconSize.height());
        };
        const QPixmap normal = draw(style.normalTextColor);
        button->setIcon(QIcon(normal));
        button->setIconSize(iconSize);
        button->installEventFilter(this);
        connect(button, &QAbstractButton::toggled, this, &IconHelper::toggled);
        // A deleted button must not leave its pointer behind for a new one at the same address.
        connect(button, &QObject::destroyed, this, &IconHelper::forget, Qt::UniqueConnection);
        m_buttons << button;
        m_normalPixmaps << normal;
        m_hoverPixmaps << draw(style.hoverTextColor);
        m_pressedPixmaps << draw(style.pressedTextColor);
        m_checkedPixmaps << draw(style.checkedTextColor);
    }
    // The buttons all got the normal picture above. Emitting toggled(true) for the last checked
    // one lets toggled() swap in its checked picture; other slots connected to that signal run as
    // well.
    for (int i = buttons.size() - 1; i >= 0; --i) {
        if (buttons.at(i)->isChecked()) {
            QMetaObject::invokeMethod(buttons.at(i), "toggled", Q_ARG(bool, true));
            break;
        }
    }
}

void IconHelper::setStyleFor(QWidget* widget, const QList<QAbstractButton*>& buttons,
                             const QList<int>& glyphs, const StyleColor& style)
{
    if (glyphs.isEmpty())
        return;
    // The first glyph decides the font for the whole group: with the choice by code, 0xE600
    // followed by 0xF015 draws both from entry 0.
    helperForGlyph(glyphs.first())->setStyle(widget, buttons, glyphs, style);
}

bool IconHelper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched->inherits("QAbstractButton")) {
        auto* button = static_cast<QAbstractButton*>(watched);
        const int i = m_buttons.indexOf(button);
        if (i >= 0) {
            // The filter runs before the button handles the event, so isChecked() is still the
            // state before a click. An unchecked checkable button shows the pressed picture on a
            // left press, toggled() then sets the checked one, and Enter or Leave keep it. Release
            // has no case here: a button that does not toggle stays pressed in looks until the
            // next Enter or Leave.
            const QEvent::Type type = event->type();
            const bool leftPress = type == QEvent::MouseButtonPress &&
                                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
            if (button->isChecked()) {
                if (leftPress || type == QEvent::Enter || type == QEvent::Leave)
                    button->setIcon(QIcon(m_checkedPixmaps.at(i)));
            } else if (leftPress) {
                button->setIcon(QIcon(m_pressedPixmaps.at(i)));
            } else if (type == QEvent::Enter) {
                button->setIcon(QIcon(m_hoverPixmaps.at(i)));
            } else if (type == QEvent::Leave) {
                button->setIcon(QIcon(m_normalPixmaps.at(i)));
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void IconHelper::toggled(bool checked)
{
    // Outside a signal sender() is null; the button is then not in the list and nothing happens.
    auto* button = qobject_cast<QAbstractButton*>(sender());
    const int i = m_buttons.indexOf(button);
    if (i < 0)
        return;
    button->setIcon(QIcon(checked ? m_checkedPixmaps.at(i) : m_normalPixmaps.at(i)));
}

void IconHelper::forget(QObject* object)
{
    // The button is half destroyed here: find it by address, without a cast.
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (static_cast<const void*>(m_buttons.at(i)) == static_cast<const void*>(object)) {
            dropAt(i);
            return;
        }
    }
}

void IconHelper::dropAt(int i)
{
    // i must be a valid index. The five removals belong together: a list left out would give later
    // buttons a neighbour's picture.
    m_buttons.removeAt(i);
    m_normalPixmaps.removeAt(i);
    m_hoverPixmaps.removeAt(i);
    m_pressedPixmaps.removeAt(i);
    m_checkedPixmaps.removeAt(i);
}
