#pragma once

#include "qui/control/IZContainer.h"

#include <QStackedWidget>

// A stack of form pages, each a widget that is also a container (a form
// container or an automatic form group). The stack keeps no records: binding
// and refreshing reach the page shown only.
class ZStackedWidget : public QStackedWidget, public IZContainer
{
    Q_OBJECT

public:
    explicit ZStackedWidget(QWidget* parent = nullptr);

    // Adds the page and shows it; its index, or -1 (logged) for a widget that
    // is not a container.
    int addPage(QWidget* page);
    // Shows another page after dropping the records of its editors; the index
    // of the page shown, or one past the pages, changes nothing.
    void setCurrentPage(int index);
    IZContainer* currentPage() const { return m_currentPage; }

    void addData(DataCore* record, bool replace) override;
    void setDatas(const QVector<DataCore*>& records, bool replace) override;
    void propagateDatas(bool replace) override;
    void refresh() override;

private:
    IZContainer* m_currentPage = nullptr;
};
