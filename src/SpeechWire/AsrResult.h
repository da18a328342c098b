#pragma once

#include <QMetaType>
#include <QString>

// One recognition result, as every speech engine reports it: by value through
// its handleResult signal, then to the engine's result listener.
struct AsrResult
{
    QString text;                 // what the typing side shows now
    QString finishText;           // what became final with this message
    bool isCorrectFinish = false; // this message completes a sentence
    int isFinish = -1;            // end-of-recognition mark (see the engines)
    QString content;              // the whole text so far (AIUI, callback only)

    // ",text : ...,finishText : ...,isCorrectFinish : true,isFinish : -1"
    QString toString() const;
};

Q_DECLARE_METATYPE(AsrResult)
