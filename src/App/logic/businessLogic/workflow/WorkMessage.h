#pragma once

#include <QString>

class DeviceContext;

// What a work-flow message carries.
enum NodeType {
    NodeType_Device = 0,      // one chunk of 16 kHz mono 16-bit PCM (QByteArray)
    NodeType_Asr = 1,         // one recognition result (AsrResult)
    NodeType_Typing = 2,      // no payload
    NodeType_VoiceSearch = 3, // no payload
    NodeType_Recording = 4,   // no payload
    NodeType_Unknown = 5      // until the producer sets the type
};

// "NodeType_Device" and so on; an empty text for a value without a name.
QString nodeTypeName(int type);

// One piece of data travelling down a work flow, always held through
// QSharedPointer<WorkMessage>. The payload belongs to the producer, which keeps
// it alive while it dispatches the message; a handler that needs the data later
// copies it.
struct WorkMessage
{
    explicit WorkMessage(DeviceContext* context) : context(context) {}

    // True when the message is of the expected type; otherwise a debug line
    // names both types and the answer is false.
    bool isType(NodeType expected) const;

    NodeType type = NodeType_Unknown;
    DeviceContext* context = nullptr; // not owned
    void* payload = nullptr;          // not owned: QByteArray* or AsrResult*
};
