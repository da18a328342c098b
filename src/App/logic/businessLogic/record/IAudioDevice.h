#pragma once

#include "device/ContextContainer.h"

#include <QObject>
#include <QString>
#include <QVariant>

// A device's microphone for the recording and subtitle logic: records into a
// PCM cache file and reports every block by handleData.
class IAudioDevice : public QObject, public ContextContainer
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~IAudioDevice() override = default;

    virtual void init() = 0;
    virtual void startRecord(QString fileName) = 0;
    virtual void stopRecord() = 0;
    virtual QString pcmFilePath() = 0;

signals:
    // One recorded block, valid for the call only.
    void handleData(const char* data, qlonglong len);
    // A state change of the underlying input.
    void deviceStateChanged(QString source, QString message, QVariant data);
};
