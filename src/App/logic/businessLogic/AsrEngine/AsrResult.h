#pragma once

#include <QMetaType>
#include <QString>

// One recognition result, as every engine reports it: by value through
// IAsrEngine::handleResult, then by pointer to the engine's callback.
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
