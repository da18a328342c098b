#pragma once

#include <QMetaType>
#include <QString>

// One query a page sent through the bridge object (CallBridge.cefQuery). A slot
// that receives it fills in the answer with setResponseResult and hands it back
// with QCefView::responseQCefQuery; each query is answered at most once.
class QCefQuery
{
public:
    QCefQuery() = default;
    QCefQuery(qint64 id, const QString& request, const QString& frameUrl)
        : m_id(id), m_request(request), m_frameUrl(frameUrl)
    {}

    qint64 id() const { return m_id; }
    QString request() const { return m_request; }
    // The address of the frame that sent the query, as the browser knows it (the
    // page cannot choose it).
    QString frameUrl() const { return m_frameUrl; }

    // const like the slots that receive the query: the answer travels with it.
    void setResponseResult(bool success, const QString& response, int error = 0) const
    {
        m_success = success;
        m_response = response;
        m_error = error;
    }
    bool result() const { return m_success; }
    QString response() const { return m_response; }
    int error() const { return m_error; }

private:
    qint64 m_id = 0;
    QString m_request;
    QString m_frameUrl;
    mutable bool m_success = false;
    mutable QString m_response;
    mutable int m_error = 0;
};

Q_DECLARE_METATYPE(QCefQuery)
