#pragma once

#include "config/language/Languages.h"

#include <QDialog>
#include <QList>
#include <QVariant>
#include <QVector>

#include <memory>

class SectionWidget;

// A picker of language rows in titled sections of clickable labels, filtered
// by a keyword; the pick is reported by lanuageSelected (spelled so) with the
// row's index string ("<engine type>-<key>") and the row. Frameless, on top
// and draggable. Main thread only.
class LanguageDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LanguageDialog(QWidget* parent = nullptr);
    ~LanguageDialog() override;

    // A section of the rows in their order, appended after the others. Only
    // the last section has no separator line.
    void addSection(const QString& title, const QVector<Languages::LanguageParam*>& rows);
    // Every row of the engine type (Languages::paramsOfType).
    void addSection(const QString& title, Engines::EngineType type);

    QList<SectionWidget*> sections() const { return m_sections; }

signals:
    void lanuageSelected(QString key, Languages::LanguageParam* lang);

public slots:
    // Emits lanuageSelected for the label's row and closes.
    void sectionWidget_labelSelected(QString label, QVariant data);
    void leKeyword_textChanged(QString text);
    void on_btnClose_clicked(bool checked);

private:
    struct Form;
    std::unique_ptr<Form> ui;
    QList<SectionWidget*> m_sections;
};
