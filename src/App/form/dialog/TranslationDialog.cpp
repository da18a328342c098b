/*
 * Adds to the shared translation dialog what the selected-text and screenshot tools need: a
 * frameless window that is either a lone icon or an icon with text panes. The constructor sets the
 * window up, fills and selects the languages, and connects the signals last. Later the base class
 * calls back through fillFromCombo, expand and closeClicked.
 */
#include "form/dialog/TranslationDialog.h"

#include "LangHelper.h"
#include "config/language/Languages.h"
#include "qui/control/ZComboBox.h"
#include "systems/WindowComposition.h"
#include "util/AppHelper.h"

#include <QFrame>
#include <QTextEdit>

TranslationDialog::TranslationDialog(int mode, DeviceContext* context, QString fromKey, QString toKey,
                                     QWidget* parent)
    : TranslationDialogBase(QStringLiteral("TranslationDialog"), false, context, fromKey, toKey, parent), m_mode(mode)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The icon alone, or the icon beside the panes: where nothing blends the
    // transparent rest, the window takes their shape.
    WindowComposition::keepShapedToChildren(this);
    // The order matters: the combos need entries before the stored languages can be selected, and
    // setUpCommon connects their change signals last, so this first selection neither writes
    // settings nor starts a translation.
    initLanguageCombos();
    updateTranLangTitle();
    setUpCommon();
    setCollapsed(true);
    QMetaObject::connectSlotsByName(this);
}

void TranslationDialog::fillFromCombo()
{
    QStringList labels;
    QVariantList values;
    if (m_mode == Screenshot) {
        Languages::paramItems(Languages::instance()->paramsOfType(Engines::BAIDU_OCR), labels, values);
    } else {
        labels << LangHelper::getUIString(QStringLiteral("i18n_automatic"), QStringLiteral("自动"));
        values << QStringLiteral("auto");
    }
    ui->cbTranslationLangFrom->addItems(labels, values);
}

void TranslationDialog::setCollapsed(bool collapsed)
{
    ui->fmDialog->setHidden(collapsed);
    if (collapsed) {
        // The minimum goes first; a leftover 650 would stop the window from shrinking to 50.
        setMinimumWidth(0);
        ui->fmDialog->setMinimumWidth(0);
        resize(50, 100);
    } else {
        setMinimumWidth(650);
        ui->fmDialog->setMinimumWidth(578);
        // The 635 asked for is raised to the minimum width of 650.
        resize(635, 320);
    }
}

void TranslationDialog::setIconHidden(bool hidden)
{
    ui->fmIcon->setHidden(hidden);
}

void TranslationDialog::setSourceText(const QString& text)
{
    ui->teText->setText(text);
}

void TranslationDialog::setTranslatedText(const QString& text)
{
    ui->teTranslation->setText(text);
}

void TranslationDialog::translateRecognised(const QStringList& words)
{
    setSourceText(AppHelper::join(words, QStringLiteral(",")));
    toTranslateText(QString(), QString());
}

void TranslationDialog::closeClicked()
{
    hide();
}

void TranslationDialog::expand()
{
    setCollapsed(false);
}
