#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QWidget>

class ClickableLabel;
class QFrame;
class QGridLayout;
class QLabel;

// A titled grid of clickable option labels, each carrying caller data, with
// a separator line below. Main thread only.
class SectionWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SectionWidget(QWidget* parent = nullptr);

    void setLineHidden(bool hidden);
    bool isLineHidden() const;
    // Columns of the options added from now on (4 at first).
    void setColumnCount(int columns);
    void setTitle(const QString& title);
    QString title() const;
    // One label per text with datas[i] as its data (invalid when datas is
    // shorter), continuing the grid row by row.
    void addOptions(const QStringList& labels, const QVariantList& datas);
    // Hides every label whose text lacks the keyword (case-sensitive); an
    // empty keyword shows them all.
    void filterLabels(const QString& keyword);

    // In the order added; each carries its data as customData.
    QList<ClickableLabel*> labels() const { return m_labels; }

signals:
    void labelSelected(QString label, QVariant data);

private:
    QLabel* m_title;
    QGridLayout* m_grid;
    QFrame* m_line;
    QList<ClickableLabel*> m_labels;
    int m_columns = 4;
};
