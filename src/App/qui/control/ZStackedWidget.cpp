/*
 * Forwards records and refreshes to the form page on top, held as a container pointer in
 * m_currentPage beside the stack's own index. addPage() and setCurrentPage() change both together,
 * and before the first page the forwarding calls do nothing.
 */
#include "qui/control/ZStackedWidget.h"

#include "QsLog.h"

ZStackedWidget::ZStackedWidget(QWidget* parent) : QStackedWidget(parent) {}

int ZStackedWidget::addPage(QWidget* page)
{
    // Tested before addWidget(), so a refused page does not enter the stack.
    auto* container = dynamic_cast<IZContainer*>(page);
    if (!container) {
        QLOG_WARN() << "ZStackedWidget::addPage - the page is not a form container:" << page;
        return -1;
    }
    const int index = addWidget(page);
    m_containers.append(container);
    m_currentPage = container;
    setCurrentIndex(index);
    page->show();
    return index;
}

void ZStackedWidget::setCurrentPage(int index)
{
    if (index < 0 || index >= count() || index == currentIndex())
        return;
    auto* container = dynamic_cast<IZContainer*>(widget(index));
    if (!container)
        return;
    // This empties the page about to be shown, so bind records after switching, not before.
    container->clearDatas();
    m_currentPage = container;
    setCurrentIndex(index);
}

void ZStackedWidget::addData(DataCore* record, bool replace)
{
    if (m_currentPage)
        m_currentPage->addData(record, replace);
}

void ZStackedWidget::setDatas(const QVector<DataCore*>& records, bool replace)
{
    if (m_currentPage)
        m_currentPage->setDatas(records, replace);
}

void ZStackedWidget::propagateDatas(bool replace)
{
    Q_UNUSED(replace);
    // The page is told to replace, whatever the caller passed.
    if (m_currentPage)
        m_currentPage->propagateDatas(true);
}

void ZStackedWidget::refresh()
{
    if (m_currentPage)
        m_currentPage->refresh();
}
