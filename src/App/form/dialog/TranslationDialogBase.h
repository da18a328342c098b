#pragma once

#include "device/ContextContainer.h"

#include <QDialog>
#include <QHash>
#include <QMouseEvent>
#include <QString>

#include <memory>

class AnimationButton;
class ClickableLabel;
class QFrame;
class QHBoxLayout;
class QLabel;

class QPushButton;
class QTextEdit;
class QToolButton;
class QVBoxLayout;
class ZComboBox;

// What the translation result dialog and the typing translation dialog
// share: the source and translation panes, the language combos bound to two
// settings of the device, copy, the font-size menu and speech output. The
// slots are bound to the form's buttons by name in each dialog's constructor
// (after its own widgets exist). Main thread only; speech plays on a worker
// thread.
class TranslationDialogBase : public QDialog, public IContextBinder
{
    Q_OBJECT

public:
    // The form's widgets, named as their objects are.
    struct Form
    {
        QHBoxLayout* horizontalLayout;
        QFrame* fmIcon;
        QVBoxLayout* vltIcon;
        ClickableLabel* lbToTranslate;
        QFrame* fmDialog;
        QVBoxLayout* verticalLayout;
        QFrame* fmTitleBar;
        QHBoxLayout* hltTitleBar;
        ZComboBox* cbTranslationLangFrom;
        ClickableLabel* label;
        ZComboBox* cbTranslationLangTo;
        QPushButton* btnClose;
        QTextEdit* teText;
        QFrame* fmButtons1;
        QHBoxLayout* hltButtons_2;
        QPushButton* btnCopySource;
        AnimationButton* btnPlaySource;
        QPushButton* btnTranslate; // typing dialog only
        QLabel* lbTranslationTitle;
        QTextEdit* teTranslation;
        QFrame* fmButtons;
        QHBoxLayout* hltButtons;
        QToolButton* btnTextSize;
        QPushButton* btnCopy;
        AnimationButton* btnPlay;
        QPushButton* btnSend; // typing dialog only
    };

    ~TranslationDialogBase() override;

    // Selects the languages the two settings hold, silently (no translation).
    void updateTranLangTitle();
    // Translates the source pane; empty languages are those of the settings.
    void toTranslateText(QString from, QString to);
    // Both panes again at the point size "translation_fontSize".
    void refresh() override;

    const Form& form() const { return *ui; }
    QString fromKey() const { return m_fromKey; }
    QString toKey() const { return m_toKey; }
    // The languages reported with the last translation; they choose the speech.
    QString resultFrom() const { return m_resultFrom; }
    QString resultTo() const { return m_resultTo; }
    // What a play button's speech is registered under with the player: the
    // dialog's object name, its number among the dialogs made in this
    // process, and the button's object name; never the same for two dialogs.
    QString playKey(const QWidget* button) const;

signals:
    // A screenshot dialog's target language changed: the capture translates again.
    void reSnapShotTranslation();

public slots:
    void lbToTranslate_clicked(QMouseEvent* e);
    void on_btnClose_clicked();
    void btnTextSize_triggered();
    void on_btnCopy_clicked();
    void translationLang_changed(int index);
    void on_btnPlay_clicked();
    void on_btnCopySource_clicked();
    void on_btnPlaySource_clicked();

protected:
    // Builds the shared form under the window's object name and stores the
    // context and the two setting names. typing: the typing dialog's variant.
    TranslationDialogBase(const QString& objectName, bool typing, DeviceContext* context, const QString& fromKey,
                          const QString& toKey, QWidget* parent);

    // Fills empty combos: the from-combo through fillFromCombo, the
    // to-combo with the translation languages; Poppins under an English UI.
    void initLanguageCombos();
    virtual void fillFromCombo() = 0;
    // Texts, font-size menu, the icon's click, the title bar, the combos'
    // changes and the play buttons.
    void setUpCommon();
    // The setting record, when there is a context with one.
    bool hasSettings() const;
    QString settingText(const QString& name) const;
    void setResultLanguages(const QString& text, const QString& from, const QString& to);
    // Sets the text on both panes again at one point size.
    void applyFontSize(int size);
    void playText(const QString& language, const QString& text, AnimationButton* button);

    // What the shared slots leave to each dialog.
    virtual void closeClicked() = 0;
    virtual void expand() = 0;
    virtual bool resnapsOnTargetChange() const { return false; }
    virtual void beforeLanguageCompare(const QString& which, const QString& value);
    // Whether a translation asked for while textGeneration() was generation
    // may still fill the panes; every reply is welcome unless a dialog says
    // otherwise.
    virtual bool wantsReply(int generation) const;
    // Counts the times the dialog let go of its texts.
    int textGeneration() const { return m_textGeneration; }
    void forgetTexts() { ++m_textGeneration; }

    std::unique_ptr<Form> ui;

private:
    void resetPlayButton(AnimationButton* button);

    QString m_fromKey;
    QString m_toKey;
    QString m_appliedTo;
    QString m_appliedFrom;
    QString m_resultFrom;
    QString m_resultTo;
    int m_number;
    int m_textGeneration = 0;
    // Per play button: the number of its last press.
    QHash<const QObject*, int> m_playGenerations;
};
