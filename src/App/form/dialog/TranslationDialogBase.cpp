/*
 * Builds the widget tree the translation dialogs share and runs it: languages, translation,
 * copying, font size and speech. Text goes from teText through toTranslateText to the translation
 * client; the reply fills teTranslation and records the result languages that playback uses later.
 * Language keys and font size are kept in the settings of the device context, and without them no
 * translation is requested. Derived classes steer the flow through virtual hooks such as
 * fillFromCombo, expand and wantsReply. Speech runs on a worker thread, and its completion is
 * posted back before a button is touched.
 */
#include "form/dialog/TranslationDialogBase.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "Tool/Util.h"
#include "config/Configurations.h"
#include "config/language/Languages.h"
#include "config/setting/BaseSetting.h"
#include "device/DeviceContext.h"
#include "form/dialog/DialogResources.h"
#include "form/floating/GetwordTranslateImpl.h"
#include "logic/client/BaiduClient.h"
#include "logic/common/VoicePlayer.h"
#include "qui/control/AnimationButton.h"
#include "qui/control/ClickableLabel.h"
#include "qui/control/Toast.h"
#include "qui/control/ZComboBox.h"
#include "util/IconHelper.h"
#include "util/LogStat.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>

namespace {

const QString kPlayIcon = QStringLiteral(":/resource/image/screenshot/translate_play.png");
const QString kPlayingIcon = QStringLiteral(":/resource/image/screenshot/translate_play_2.png");

QSpacerItem* horizontalSpacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

QFrame* frame(QWidget* parent, const char* name)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    return f;
}

// Works for any button class with this constructor and these setters; an empty icon path, as
// btnSend passes, leaves the button without an icon.
template <typename Button> Button* button(QWidget* parent, const char* name, const QString& text, const QString& icon)
{
    auto* b = new Button(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    if (!icon.isEmpty())
        b->setIcon(QIcon(icon));
    return b;
}

QTextEdit* pane(QWidget* parent, const char* name)
{
    auto* edit = new QTextEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// Counts up from 1 for the life of the process. The number goes into playKey, so two dialogs with
// the same object name still have different playback keys.
int nextDialogNumber()
{
    static std::atomic<int> made{0};
    return ++made;
}

} // namespace

// Builds both variants of the dialog. With typing set, it starts larger, gains btnTranslate and
// btnSend, and has neither the white background nor the 400 height limit. The combos stay empty
// here and signals stay unconnected: a derived constructor does that through initLanguageCombos
// and setUpCommon.
TranslationDialogBase::TranslationDialogBase(const QString& objectName, bool typing, DeviceContext* context,
                                             const QString& fromKey, const QString& toKey, QWidget* parent)
    : QDialog(parent), ui(new Form), m_fromKey(fromKey), m_toKey(toKey), m_number(nextDialogNumber())
{
    DialogResources::init();
    // playKey builds its keys from this name.
    setObjectName(objectName);
    if (typing)
        resize(571, 488);
    else
        resize(632, 320);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(0, 0);
    setStyleSheet(QString());
    setProperty("canMove", true);

    ui->horizontalLayout = new QHBoxLayout(this);
    ui->horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ui->horizontalLayout->setSpacing(10);
    ui->horizontalLayout->setContentsMargins(0, 0, 0, 0);

    // The icon column and fmDialog are siblings in one row, so either can be hidden without the
    // other.
    ui->fmIcon = frame(this, "fmIcon");
    ui->vltIcon = new QVBoxLayout(ui->fmIcon);
    ui->vltIcon->setObjectName(QStringLiteral("vltIcon"));
    ui->vltIcon->setSpacing(0);
    ui->vltIcon->setContentsMargins(0, 0, 0, 0);
    ui->lbToTranslate = new ClickableLabel(ui->fmIcon);
    ui->lbToTranslate->setObjectName(QStringLiteral("lbToTranslate"));
    ui->lbToTranslate->setPixmap(QPixmap(QStringLiteral(":/resource/image/screenshot/translate_unseleted.png")));
    ui->lbToTranslate->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ui->vltIcon->addWidget(ui->lbToTranslate);
    ui->vltIcon->addItem(new QSpacerItem(5, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    ui->horizontalLayout->addWidget(ui->fmIcon);

    ui->fmDialog = frame(this, "fmDialog");
    ui->fmDialog->setMinimumHeight(225);
    if (!typing) {
        ui->fmDialog->setMaximumHeight(400);
        // TranslationDialog makes its window background translucent, so the panel has to paint a
        // solid one itself.
        ui->fmDialog->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
        ui->fmDialog->setAutoFillBackground(true);
    }
    ui->fmDialog->setFrameShape(QFrame::StyledPanel);
    ui->verticalLayout = new QVBoxLayout(ui->fmDialog);
    ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui->verticalLayout->setSpacing(0);
    ui->verticalLayout->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 against the icon column's 0 gives the panel the spare width.
    ui->horizontalLayout->addWidget(ui->fmDialog, 1);

    ui->fmTitleBar = frame(ui->fmDialog, "fmTitleBar");
    ui->fmTitleBar->setMinimumHeight(32);
    ui->fmTitleBar->setAutoFillBackground(false);
    ui->hltTitleBar = new QHBoxLayout(ui->fmTitleBar);
    ui->hltTitleBar->setObjectName(QStringLiteral("hltTitleBar"));
    ui->hltTitleBar->addItem(horizontalSpacer());
    ui->cbTranslationLangFrom = new ZComboBox(ui->fmTitleBar, false);
    ui->cbTranslationLangFrom->setObjectName(QStringLiteral("cbTranslationLangFrom"));
    ui->cbTranslationLangFrom->setMinimumSize(0, 0);
    ui->hltTitleBar->addWidget(ui->cbTranslationLangFrom);
    ui->label = new ClickableLabel(ui->fmTitleBar);
    ui->label->setObjectName(QStringLiteral("label"));
    ui->label->setPixmap(QPixmap(QStringLiteral(":/resource/image/arrow2.png")));
    ui->hltTitleBar->addWidget(ui->label);
    ui->cbTranslationLangTo = new ZComboBox(ui->fmTitleBar, false);
    ui->cbTranslationLangTo->setObjectName(QStringLiteral("cbTranslationLangTo"));
    ui->cbTranslationLangTo->setMinimumSize(0, 0);
    ui->hltTitleBar->addWidget(ui->cbTranslationLangTo);
    ui->hltTitleBar->addItem(horizontalSpacer());
    ui->btnClose = button<QPushButton>(ui->fmTitleBar, "btnClose", QString(), QStringLiteral(":/resource/image/close_x2.png"));
    ui->btnClose->setIconSize(QSize(14, 14));
    ui->hltTitleBar->addWidget(ui->btnClose);
    ui->verticalLayout->addWidget(ui->fmTitleBar);

    ui->teText = pane(ui->fmDialog, "teText");
    ui->verticalLayout->addWidget(ui->teText);

    ui->fmButtons1 = frame(ui->fmDialog, "fmButtons1");
    ui->hltButtons_2 = new QHBoxLayout(ui->fmButtons1);
    ui->hltButtons_2->setObjectName(QStringLiteral("hltButtons_2"));
    ui->hltButtons_2->addItem(horizontalSpacer());
    // The buttons' and the translation title's texts are UI texts: setUpCommon and the
    // typing dialog set them.
    const QString copyIcon = QStringLiteral(":/resource/image/screenshot/translate_copy.png");
    ui->btnCopySource = button<QPushButton>(ui->fmButtons1, "btnCopySource", QString(), copyIcon);
    ui->hltButtons_2->addWidget(ui->btnCopySource);
    ui->btnPlaySource = button<AnimationButton>(ui->fmButtons1, "btnPlaySource", QString(), kPlayIcon);
    ui->hltButtons_2->addWidget(ui->btnPlaySource);
    // Stays null unless typing is set, so code shared by both variants has to test it before use;
    // btnSend follows the same rule.
    ui->btnTranslate = nullptr;
    if (typing) {
        ui->btnTranslate = button<QPushButton>(ui->fmButtons1, "btnTranslate", QString(),
                                               QStringLiteral(":/resource/image/screenshot/typing_translate.png"));
        ui->hltButtons_2->addWidget(ui->btnTranslate);
    }
    ui->hltButtons_2->addItem(horizontalSpacer());
    ui->verticalLayout->addWidget(ui->fmButtons1);

    ui->lbTranslationTitle = new QLabel(ui->fmDialog);
    ui->lbTranslationTitle->setObjectName(QStringLiteral("lbTranslationTitle"));
    ui->verticalLayout->addWidget(ui->lbTranslationTitle);

    ui->teTranslation = pane(ui->fmDialog, "teTranslation");
    ui->verticalLayout->addWidget(ui->teTranslation);

    ui->fmButtons = frame(ui->fmDialog, "fmButtons");
    ui->hltButtons = new QHBoxLayout(ui->fmButtons);
    ui->hltButtons->setObjectName(QStringLiteral("hltButtons"));
    ui->hltButtons->addItem(horizontalSpacer());
    ui->btnTextSize = button<QToolButton>(ui->fmButtons, "btnTextSize", QString(),
                                          QStringLiteral(":/resource/image/screenshot/translate_fontsize.png"));
    // One click opens the size menu that setUpCommon attaches.
    ui->btnTextSize->setPopupMode(QToolButton::InstantPopup);
    ui->hltButtons->addWidget(ui->btnTextSize);
    ui->btnCopy = button<QPushButton>(ui->fmButtons, "btnCopy", QString(), copyIcon);
    ui->hltButtons->addWidget(ui->btnCopy);
    ui->btnPlay = button<AnimationButton>(ui->fmButtons, "btnPlay", QString(), kPlayIcon);
    ui->hltButtons->addWidget(ui->btnPlay);
    ui->hltButtons->addItem(horizontalSpacer());
    ui->verticalLayout->addWidget(ui->fmButtons);

    ui->btnSend = nullptr;
    if (typing) {
        ui->btnSend = button<QPushButton>(ui->fmDialog, "btnSend", QString(), QString());
        ui->verticalLayout->addWidget(ui->btnSend);
    }

    // The qualified name calls IContextBinder's own version directly, without virtual dispatch.
    IContextBinder::setContext(context);
}

TranslationDialogBase::~TranslationDialogBase() = default;

// Identifies one button of one dialog to the voice player: btnPlay in a dialog numbered 3 and
// named "TranslationDialog" gives "TranslationDialog#3btnPlay". Starting and stopping must use the
// same key, so neither name may change during playback.
QString TranslationDialogBase::playKey(const QWidget* button) const
{
    return QStringLiteral("%1#%2%3").arg(objectName()).arg(m_number).arg(button->objectName());
}

// The guard to pass before context()->settings is used; it covers a missing context as well as a
// context without settings.
bool TranslationDialogBase::hasSettings() const
{
    return context() && context()->settings;
}

QString TranslationDialogBase::settingText(const QString& name) const
{
    return settingValue(name).toString();
}

// Has to be called from the derived constructor or later: during the base constructor the virtual
// fillFromCombo would not reach the derived class. Lists are filled when they are empty, so a
// repeated call neither doubles the entries nor disturbs the selection.
void TranslationDialogBase::initLanguageCombos()
{
    if (Configurations::instance().language == QLatin1String("en")) {
        QFont font;
        // If the font cannot be added, both combos keep the font they had.
        if (IconHelper::addOtfFont(QStringLiteral(":/resource/font/Poppins_Regular.otf"), font)) {
            for (ZComboBox* box : {ui->cbTranslationLangFrom, ui->cbTranslationLangTo}) {
                box->setFont(font);
                // The popup list is a widget of its own and is given the font separately.
                box->view()->setFont(font);
            }
        }
    }
    for (ZComboBox* box : {ui->cbTranslationLangFrom, ui->cbTranslationLangTo})
        box->view()->setStyleSheet(QStringLiteral("color: #000000"));
    if (ui->cbTranslationLangFrom->count() == 0)
        fillFromCombo();
    if (ui->cbTranslationLangTo->count() == 0) {
        QStringList labels;
        QVariantList values;
        Languages::settingItems(Languages::instance()->settingsOfCategory(Engines::TRANS), labels, values);
        ui->cbTranslationLangTo->addItems(labels, values);
    }
}

// Sets the UI texts, builds the size menu and makes the connections. Meant to run once for each
// dialog: the connections are not unique, so a second call would have one language change
// translate twice. Call it after the first language selection, or that selection already counts as
// a change by the user.
void TranslationDialogBase::setUpCommon()
{
    ui->btnTextSize->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ui->btnTextSize->setText(LangHelper::getUIString(QStringLiteral("i18n_fontsize"), QStringLiteral("字体大小")));
    const QString copy = LangHelper::getUIString(QStringLiteral("i18n_copy"), QStringLiteral("复制"));
    ui->btnCopy->setText(copy);
    ui->btnCopySource->setText(copy);
    const QString speaker = LangHelper::getUIString(QStringLiteral("i18n_speaker"), QStringLiteral("播报"));
    ui->btnPlay->setText(speaker);
    ui->btnPlaySource->setText(speaker);
    ui->lbTranslationTitle->setText(LangHelper::getUIString(QStringLiteral("i18n_trans_text"), QStringLiteral("译文")));

    auto* menu = new QMenu(ui->btnTextSize);
    // Each row holds the text key, the fallback text and the point size. The size travels in the
    // action's data, so choosing "i18n_medium" brings 12 to btnTextSize_triggered.
    const struct
    {
        const char* key;
        const char* text;
        int size;
    } sizes[] = {{"i18n_small", "小", 9}, {"i18n_medium", "中", 12}, {"i18n_large", "大", 14}};
    for (const auto& size : sizes) {
        QAction* action = menu->addAction(
            LangHelper::getUIString(QLatin1String(size.key), QString::fromUtf8(size.text)));
        action->setData(size.size);
        connect(action, &QAction::triggered, this, &TranslationDialogBase::btnTextSize_triggered);
    }
    ui->btnTextSize->setMenu(menu);

    connect(ui->lbToTranslate, &ClickableLabel::clicked, this, &TranslationDialogBase::lbToTranslate_clicked);
    ui->fmTitleBar->setStyleSheet(QStringLiteral("background-color: rgb(255, 159, 26);"));
    for (ZComboBox* box : {ui->cbTranslationLangFrom, ui->cbTranslationLangTo})
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &TranslationDialogBase::translationLang_changed);
    ui->btnPlay->initAnimation();
    ui->btnPlaySource->initAnimation();
}

// Does nothing by default; a derived class can look at each stored language before it is compared
// with the applied one.
void TranslationDialogBase::beforeLanguageCompare(const QString&, const QString&) {}

// Accepts every reply by default. A derived class can compare the generation with the current one
// and turn down replies to text that has since changed.
bool TranslationDialogBase::wantsReply(int) const
{
    return true;
}

// Brings the combos in line with the stored languages. Each value is compared with the one applied
// last, so a combo is moved when its setting differs: with "en" applied, a stored "en" changes
// nothing, while a stored "de" is applied and remembered. Without settings both combos stay as
// they are.
void TranslationDialogBase::updateTranLangTitle()
{
    if (!hasSettings())
        return;
    const QString to = settingText(m_toKey);
    beforeLanguageCompare(QStringLiteral("newToValue"), to);
    if (to != m_appliedTo) {
        // Remembered before the combo moves, so if the change signal leads back here, the value
        // already counts as applied.
        m_appliedTo = to;
        QLOG_DEBUG() << "langParamTo - " << to;
        ui->cbTranslationLangTo->setCurrentData(to);
    }
    const QString from = settingText(m_fromKey);
    beforeLanguageCompare(QStringLiteral("newFromValue"), from);
    if (from != m_appliedFrom) {
        m_appliedFrom = from;
        QLOG_DEBUG() << "langParamFrom - " << from;
        ui->cbTranslationLangFrom->setCurrentData(from);
    }
}

// Keeps the languages named by the reply, not those requested. Playback relies on them, since a
// request may have said "auto", which names no language to speak.
void TranslationDialogBase::setResultLanguages(const QString& text, const QString& from, const QString& to)
{
    m_resultFrom = from;
    m_resultTo = to;
    QLOG_DEBUG() << QStringLiteral("%1::toTranslateText translate() resultlangFrom = ").arg(metaObject()->className())
                 << from << " resultLangTo = " << to << "result = " << text;
}

// Sends the text of teText for translation. An empty argument is replaced on its own by its
// setting: with from empty and to "en", from is read under m_fromKey and "en" stays. Without
// settings the call logs an error and sends nothing.
void TranslationDialogBase::toTranslateText(QString from, QString to)
{
    if (!hasSettings()) {
        QLOG_ERROR() << "Not context is set!!";
        LogStat::Helper(4).stream() << "Not context is set!!";
        return;
    }
    if (to.isEmpty())
        to = settingText(m_toKey);
    if (from.isEmpty())
        from = settingText(m_fromKey);
    // The reply may come after the dialog is deleted; the QPointer is null by then and the
    // callback returns.
    QPointer<TranslationDialogBase> self(this);
    // Taken when the request is made, so wantsReply can tell which state of the text the reply
    // belongs to.
    const int generation = m_textGeneration;
    BaiduClient::instance().translateText(
        ui->teText->toPlainText(), from, to,
        [self, generation](const QString& text, int, const QString& resultFrom, const QString& resultTo) {
            if (!self || !self->wantsReply(generation))
                return;
            // The text and its languages are updated together, so playback of the translation
            // matches what the pane shows.
            self->ui->teTranslation->setText(text);
            self->setResultLanguages(text, resultFrom, resultTo);
        },
        context());
}

// Serves both combos and tells them apart by sender(). The new choice is stored first, then a new
// capture is requested where the dialog wants one, and the present text is translated in any case.
void TranslationDialogBase::translationLang_changed(int)
{
    QObject* origin = sender();
    if (hasSettings()) {
        if (origin == ui->cbTranslationLangFrom)
            context()->settings->setValue(m_fromKey, ui->cbTranslationLangFrom->currentData());
        else if (origin == ui->cbTranslationLangTo)
            context()->settings->setValue(m_toKey, ui->cbTranslationLangTo->currentData());
    }
    // Emitted after the setting is written, so a directly connected receiver that reads the
    // settings finds the new target language.
    if (resnapsOnTargetChange() && origin == ui->cbTranslationLangTo)
        emit reSnapShotTranslation();
    toTranslateText(ui->cbTranslationLangFrom->currentData().toString(),
                    ui->cbTranslationLangTo->currentData().toString());
}

void TranslationDialogBase::lbToTranslate_clicked(QMouseEvent*)
{
    // The fade is cancelled before expanding, so that it does not go on while the panes are open.
    GetwordTranslateImpl::instance()->cancelFade();
    expand();
    toTranslateText(ui->cbTranslationLangFrom->currentData().toString(),
                    ui->cbTranslationLangTo->currentData().toString());
}

void TranslationDialogBase::on_btnClose_clicked()
{
    // What closing means is left to the derived class; TranslationDialog hides itself and stays
    // alive.
    closeClicked();
}

// Takes the text out, changes the font and puts the text back as plain text, so the whole content
// appears in the new size. Formatting inside the panes is lost on the way.
void TranslationDialogBase::applyFontSize(int size)
{
    for (QTextEdit* edit : {ui->teText, ui->teTranslation}) {
        const QString text = edit->toPlainText();
        edit->clear();
        QFont font = edit->font();
        font.setPointSize(size);
        edit->setFont(font);
        edit->setPlainText(text);
    }
}

// Remembers the chosen size for later refresh() calls and applies it at once; without settings it
// is applied but not stored.
void TranslationDialogBase::btnTextSize_triggered()
{
    auto* action = qobject_cast<QAction*>(sender());
    // sender() is null when the slot is called directly rather than by a menu action, and then
    // there is no size to read.
    if (!action)
        return;
    const int size = action->data().toInt();
    if (hasSettings())
        context()->settings->translation_fontSize = size;
    applyFontSize(size);
}

// Applies the stored font size again; without settings the panes keep their present font.
void TranslationDialogBase::refresh()
{
    if (hasSettings())
        applyFontSize(context()->settings->translation_fontSize);
}

namespace {

// Both copy buttons end here. They pass plain text, so formatting in the panes does not reach the
// clipboard.
void copyToClipboard(const QString& text)
{
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    Toast::instance()->show(0, LangHelper::getUIString(QStringLiteral("i18n_copy_success"), QStringLiteral("复制成功")),
                            1000);
}

} // namespace

void TranslationDialogBase::on_btnCopy_clicked()
{
    copyToClipboard(ui->teTranslation->toPlainText());
}

void TranslationDialogBase::on_btnCopySource_clicked()
{
    copyToClipboard(ui->teText->toPlainText());
}

void TranslationDialogBase::on_btnPlay_clicked()
{
    // Speaks in the language of the last reply, which can differ from the one now selected in the
    // combo.
    playText(m_resultTo, ui->teTranslation->toPlainText(), ui->btnPlay);
}

void TranslationDialogBase::on_btnPlaySource_clicked()
{
    // The source language also comes from the last reply, because the combo may say "auto".
    playText(m_resultFrom, ui->teText->toPlainText(), ui->btnPlaySource);
}

// Puts the button back to idle, after a stop by the user or a finished playback. It does not stop
// the sound itself, so playText calls stopVoice first when the user interrupts.
void TranslationDialogBase::resetPlayButton(AnimationButton* button)
{
    button->setIcon(QIcon(kPlayIcon));
    button->setWorking(false);
    QLOG_DEBUG() << "set voice work : " << button->isWorking();
}

// Works as a toggle: a click on a working button stops its speech, any other click tries to start
// it. Empty text or a language without speech support ends in a toast, with the button still idle.
void TranslationDialogBase::playText(const QString& language, const QString& text, AnimationButton* button)
{
    const QString key = playKey(button);
    // A completion of an earlier playback of this button must not reset a later one.
    const int generation = ++m_playGenerations[button];
    if (button->isWorking()) {
        VoicePlayer::instance().stopVoice(key);
        resetPlayButton(button);
        return;
    }
    if (text.isEmpty()) {
        Toast::instance()->show(1, LangHelper::getUIString(QStringLiteral("i18n_no_text"), QStringLiteral("没有播报的文本")),
                                2000);
        return;
    }
    // Maps the language code of the translation engine to the entry of the speech engine; null
    // means there is no such entry.
    const Languages::LanguageParam* speech =
        Languages::instance()->switchLanguageParam(Engines::BAIDU_TRANS, language, Engines::GOOGLE_TTS);
    QLOG_DEBUG() << QStringLiteral("%1::on_btnPlay_clicked").arg(metaObject()->className());
    if (!speech) {
        Toast::instance()->show(1,
                                LangHelper::getUIString(QStringLiteral("i18n_not_support_speaker"),
                                                        QStringLiteral("当前翻译语言不支持播报")),
                                2000);
        return;
    }
    button->setIcon(QIcon(kPlayingIcon));
    button->setWorking(true);
    // Copied out, so the worker thread does not depend on the entry owned by Languages.
    const QString code = speech->param;
    QPointer<AnimationButton> target(button);
    QPointer<TranslationDialogBase> self(this);
    // The worker gets copies of the strings and guarded pointers, and leaves the widgets alone.
    Util::runInThread([text, code, key, target, self, generation] {
        VoicePlayer::instance().palyVoice(text, code, key, [target, self, generation](int, const QString&) {
            // The dialog may be gone by the time the speech ends.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [target, self, generation] {
                    // Runs from the application object's event loop, where widgets may be used.
                    // The pointers are tested here and not on the worker, since the dialog could
                    // still be deleted between posting and running.
                    if (target && self && self->m_playGenerations.value(target) == generation)
                        self->resetPlayButton(target);
                },
                Qt::QueuedConnection);
        });
    });
}
