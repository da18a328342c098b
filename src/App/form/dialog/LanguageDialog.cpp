/*
 * Lets the user pick a language row from sections that callers add after construction. Each row
 * travels as a text plus an index string; a click on a label hands that string back, it is looked
 * up in Languages, and the result is emitted before the dialog closes. The keyword field passes
 * its text to the sections, which do the filtering themselves.
 */
#include "form/dialog/LanguageDialog.h"

#include "qui/control/SectionWidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// Plain pointers suffice here: the widgets belong to the dialog through their parents, and the
// layouts and spacers to the layouts that hold them.
struct LanguageDialog::Form
{
    QVBoxLayout* vltMain;
    QFrame* fmTitleBar;
    QHBoxLayout* hltTitleBar;
    QPushButton* btnClose;
    QHBoxLayout* horizontalLayout;
    QLineEdit* leKeyword;

    void setupUi(QDialog* dialog)
    {
        dialog->resize(600, 300);
        dialog->setWindowTitle(QString());
        dialog->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
        dialog->setProperty("canMove", true);
        vltMain = new QVBoxLayout(dialog);
        vltMain->setObjectName(QStringLiteral("vltMain"));
        vltMain->setSpacing(0);
        vltMain->setContentsMargins(0, 0, 0, 0);

        fmTitleBar = new QFrame(dialog);
        fmTitleBar->setObjectName(QStringLiteral("fmTitleBar"));
        fmTitleBar->setMinimumHeight(32);
        fmTitleBar->setAutoFillBackground(false);
        fmTitleBar->setStyleSheet(QStringLiteral("background-color: rgb(255, 159, 26);"));
        hltTitleBar = new QHBoxLayout(fmTitleBar);
        hltTitleBar->setObjectName(QStringLiteral("hltTitleBar"));
        hltTitleBar->setContentsMargins(0, 0, 0, 0);
        hltTitleBar->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        btnClose = new QPushButton(fmTitleBar);
        btnClose->setObjectName(QStringLiteral("btnClose"));
        btnClose->setIcon(QIcon(QStringLiteral(":/resource/image/close_x2.png")));
        btnClose->setIconSize(QSize(14, 14));
        hltTitleBar->addWidget(btnClose);
        vltMain->addWidget(fmTitleBar);

        horizontalLayout = new QHBoxLayout;
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        // Only the side margins are cleared; top and bottom are read back and keep the style's
        // values.
        horizontalLayout->setContentsMargins(0, horizontalLayout->contentsMargins().top(), 0,
                                             horizontalLayout->contentsMargins().bottom());
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        leKeyword = new QLineEdit(dialog);
        leKeyword->setObjectName(QStringLiteral("leKeyword"));
        leKeyword->setFixedWidth(182);
        leKeyword->setStyleSheet(QStringLiteral("background-color: rgb(229, 229, 229);"));
        horizontalLayout->addWidget(leKeyword);
        vltMain->addLayout(horizontalLayout, 1);

        // This spacer has to stay the last item, because addSection inserts in front of it.
        vltMain->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    }
};

LanguageDialog::LanguageDialog(QWidget* parent) : QDialog(parent), ui(new Form)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Connects on_btnClose_clicked through the object name "btnClose", so it must follow setupUi.
    // leKeyword_textChanged lacks the "on_" prefix and is connected by hand.
    QMetaObject::connectSlotsByName(this);
    connect(ui->leKeyword, &QLineEdit::textChanged, this, &LanguageDialog::leKeyword_textChanged);
}

// Defined here, where Form is complete, because unique_ptr needs the full type to delete it.
LanguageDialog::~LanguageDialog() = default;

void LanguageDialog::addSection(const QString& title, const QVector<Languages::LanguageParam*>& rows)
{
    auto* section = new SectionWidget(this);
    section->setLineHidden(true);
    // The section that was last so far gets its line back, which must happen before the new one
    // joins the list.
    if (!m_sections.isEmpty())
        m_sections.last()->setLineHidden(false);
    m_sections << section;
    section->setColumnCount(4);
    section->setTitle(title);
    QStringList texts;
    QVariantList keys;
    // Texts and keys are filled in step, so the same position in both lists means the same row.
    for (const Languages::LanguageParam* row : rows) {
        texts << row->desc;
        // The index string paramByKey knows, so the pick names its row.
        keys << Languages::languageKey(row->type, row->key());
    }
    section->addOptions(texts, keys);
    // The layout starts with title bar, keyword row and spacer, so the first section goes to index
    // 2 and the second to index 3, with the spacer behind them.
    ui->vltMain->insertWidget(ui->vltMain->count() - 1, section);
    connect(section, &SectionWidget::labelSelected, this, &LanguageDialog::sectionWidget_labelSelected);
}

void LanguageDialog::addSection(const QString& title, Engines::EngineType type)
{
    addSection(title, Languages::instance()->paramsOfType(type));
}

void LanguageDialog::sectionWidget_labelSelected(QString label, QVariant data)
{
    Q_UNUSED(label);
    const QString key = data.toString();
    // Directly connected receivers run here, while the dialog is still open. They get the key as
    // well as the looked-up row.
    emit lanuageSelected(key, Languages::instance()->paramByKey(key));
    close();
}

void LanguageDialog::leKeyword_textChanged(QString text)
{
    for (SectionWidget* section : qAsConst(m_sections))
        section->filterLabels(text);
}

void LanguageDialog::on_btnClose_clicked(bool)
{
    close();
}
