#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPixmap>

class QAbstractButton;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

// Draws the small symbols of native widgets as glyphs of four icon fonts that
// are compiled into the program: ":/resource/font/..." (see
// src/App/resource/font). Main thread only.
class IconHelper : public QObject
{
    Q_OBJECT

public:
    // The colours and sizes of a set of buttons drawn by setStyle().
    struct StyleColor
    {
        int iconSize = 12;  // glyph pixel size
        int iconWidth = 15; // pixmap size
        int iconHeight = 15;
        QString normalTextColor = QStringLiteral("#FEFEFE");
        QString hoverTextColor = QStringLiteral("#FEFEFE");
        QString pressedTextColor = QStringLiteral("#FEFEFE");
        QString checkedTextColor = QStringLiteral("#FEFEFE");
    };

    // The glyphs the program draws, as code points of the "iconfont" family:
    // those of the installed icon font nearest in meaning to each button.
    enum Glyph : int {
        GlyphMenu = 0xE5D2,     // three bars
        GlyphMinimize = 0xE931, // a low bar
        GlyphMaximize = 0xE3C6, // a square, shown while the window is not maximised
        GlyphRestore = 0xE3E0,  // two overlapping squares, shown while it is
        GlyphClose = 0xE5CD,    // a cross
        GlyphRefresh = 0xE5D5,  // a circular arrow
        GlyphAdd = 0xE145,      // a plus
    };
    // Every glyph above, in declaration order.
    static QList<int> programGlyphs();
    // The glyphs of the list that the font's own file does not hold: a glyph
    // of a fallback font, or of a font that stands in for a missing family, does not count.
    static QList<int> missingGlyphs(const QFont& font, const QList<int>& glyphs);

    IconHelper(const QString& fontFile, const QString& family, QObject* parent = nullptr);
    ~IconHelper() override;

    // Creates the four instances the first time, and warns once for each
    // program glyph that the "iconfont" family lacks; later calls do nothing.
    static void initFont();
    // The four instances in selector order, after initFont().
    static QList<IconHelper*> instances();
    // -1 chooses by the glyph; 0 "iconfont", 1 "FontAwesome",
    // 2 "Font Awesome 6 Pro Regular", 3 "pe-icon-set-weather"; others as 1.
    static void setIconFontType(int selector);
    static int iconFontType();
    static IconHelper* helperForGlyph(int glyph);

    static void setIcon(QAbstractButton* button, int glyph, int pixelSize = 15);
    static void setLabelIcon(QLabel* label, int glyph, int pixelSize = 15);
    // Adds the file to the application fonts; on success font becomes a font of
    // its first family. False, font untouched, when the file is missing or
    // holds no family.
    static bool addOtfFont(const QString& fontFile, QFont& font);

    QFont iconFont() const { return m_iconFont; }
    static QFont iconfontFont();
    static QFont fontAwesomeFont();
    static QFont fontAwesome6Font();
    static QFont weatherFont();

    void setIconOf(QAbstractButton* button, int glyph, int pixelSize = 15);
    void setIconOf(QLabel* label, int glyph, int pixelSize = 15);

    QPixmap getPixmap(const QColor& color, int glyph, int pixelSize = 15, int width = 15, int height = 15,
                      int flags = Qt::AlignCenter);
    static QPixmap getPixmapFor(const QColor& color, int glyph, int pixelSize = 15, int width = 15,
                                int height = 15, int flags = Qt::AlignCenter);
    void setPixmap(QAbstractButton* button, const QColor& color, int glyph, int pixelSize = 15,
                   int width = 15, int height = 15, int flags = Qt::AlignCenter);
    static void setPixmapFor(QAbstractButton* button, const QColor& color, int glyph, int pixelSize = 15,
                             int width = 15, int height = 15, int flags = Qt::AlignCenter);

    // One glyph per button, drawn in the record's four state colours; the icon
    // then follows hover, press and check state.
    void setStyle(QWidget* widget, const QList<QPushButton*>& buttons, const QList<int>& glyphs,
                  const StyleColor& style);
    void setStyle(QWidget* widget, const QList<QToolButton*>& buttons, const QList<int>& glyphs,
                  const StyleColor& style);
    void setStyle(QWidget* widget, const QList<QAbstractButton*>& buttons, const QList<int>& glyphs,
                  const StyleColor& style);
    static void setStyleFor(QWidget* widget, const QList<QAbstractButton*>& buttons, const QList<int>& glyphs,
                            const StyleColor& style);

public slots:
    // The sending button shows its checked or its normal glyph.
    void toggled(bool checked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void forget(QObject* object);

private:
    // Forgets the registered button at index i and its four pixmaps.
    void dropAt(int i);

    QFont m_iconFont;
    QList<QAbstractButton*> m_buttons;
    QList<QPixmap> m_normalPixmaps;
    QList<QPixmap> m_hoverPixmaps;
    QList<QPixmap> m_pressedPixmaps;
    QList<QPixmap> m_checkedPixmaps;
};
