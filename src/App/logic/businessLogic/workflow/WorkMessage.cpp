/*
 * Checks and names the types of work-flow messages. Handlers call isType() before they cast the
 * untyped payload.
 */
#include "logic/businessLogic/workflow/WorkMessage.h"

#include "QsLog.h"

QString nodeTypeName(int type)
{
    switch (type) {
    case NodeType_Device:
        return QStringLiteral("NodeType_Device");
    case NodeType_Asr:
        return QStringLiteral("NodeType_Asr");
    case NodeType_Typing:
        return QStringLiteral("NodeType_Typing");
    case NodeType_VoiceSearch:
        return QStringLiteral("NodeType_VoiceSearch");
    case NodeType_Recording:
        return QStringLiteral("NodeType_Recording");
    case NodeType_Unknown:
        return QStringLiteral("NodeType_Unknown");
    // Reachable because the parameter is a plain int, which can hold a number outside the enum.
    default:
        return QString();
    }
}

bool WorkMessage::isType(NodeType expected) const
{
    if (type == expected)
        return true;
    // A mismatch is logged at debug level and left to the caller, which ignores the message.
    QLOG_DEBUG() << "Expected data type is:" << nodeTypeName(expected)
                 << ", but it is:" << nodeTypeName(type);
    return false;
}
