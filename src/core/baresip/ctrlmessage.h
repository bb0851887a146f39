// The JSON messages baresip sends on its control port: events and replies.
#pragma once

#include <QByteArray>
#include <QString>

namespace baresip
{

struct CtrlEvent {
    QString type; // CALL_INCOMING, CALL_CLOSED, ...
    QString eventClass; // call, register, application, other, ...
    QString accountAor; // sip:201@127.0.0.1:5071
    QString direction; // incoming / outgoing (call events)
    QString peerUri;
    QString peerDisplayName;
    QString id; // SIP Call-ID; empty when the event has none
    QString param;
};

struct CtrlResponse {
    bool ok = false;
    QString data;
    QString token; // empty when the reply carries none
};

// "callfind" answers ok:true even when it found nothing.
inline bool callFound(const CtrlResponse &r)
{
    return r.ok && !r.data.startsWith(QLatin1String("call not found"));
}

struct CtrlMessage {
    enum class Kind { Invalid, Event, Response };
    Kind kind = Kind::Invalid;
    CtrlEvent event;
    CtrlResponse response;
    QString error; // why a message is Invalid
};

// Parses one netstring payload. Never throws; anything that is not a JSON
// object marked as an event or a response gives Kind::Invalid. Keys of an
// unexpected type are treated as absent.
CtrlMessage parseCtrlMessage(const QByteArray &payload);

} // namespace baresip
