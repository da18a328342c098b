#pragma once

#include "logic/businessLogic/cefProxy/CefResult.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVariant>

// The routes of the recording page over the local recording table: the list
// page by page, a second submission of a recording to the backend and the
// deletion of recordings. One global instance registers them while globals
// are made.
class Handle_Record
{
public:
    using Params = QMap<QString, QVariant>;

    Handle_Record();

    static CefResult recordList(Params* params);
    static CefResult retryUploadRecord(Params* params);
    static CefResult deleteRecord(Params* params);

    // POSTs the record to the backend under the current device's token and
    // waits for the reply, at most 5000 ms, in a local event loop; the "id"
    // of its "datas", or "" after any failure.
    static QString submitRecord(const QJsonObject& body);
};
