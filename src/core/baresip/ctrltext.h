// The plain-text replies of baresip commands that Ringlet reads ("callstat",
// "listcalls") and the parts of SIP addresses it shows.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace baresip
{

// "callstat": details of baresip's current call.
struct CallStat {
    bool present = false; // false: "(no active calls)" or not a callstat text
    QString state; // INCOMING, OUTGOING, RINGING, EARLY, ESTABLISHED, TERMINATED
    QString localUri; // bare URI of the local party (for an incoming call, the To address)
    QString localName;
    QString peerUri;
    QString peerName;
    QString id;
    QString direction; // "incoming" / "outgoing" (lower case, as in events)
};
CallStat parseCallStat(QStringView text);

// One line of "listcalls".
struct ListedCall {
    int line = 0;
    bool current = false;
    bool onHold = false;
    QString state;
    QString peerUri;
};
QList<ListedCall> parseListCalls(QStringView text);

// "Bob B <sip:301@host>" -> name "Bob B", uri "sip:301@host"; a text without
// angle brackets is taken as the URI alone.
void splitNameAddr(QStringView text, QString *name, QString *uri);

// The user part of a sip:, sips: or tel: URI, percent-decoded, without URI
// parameters: "sip:0611223344@127.0.0.1;user=phone" -> "0611223344".
// Empty when the URI has no user part.
QString uriUser(QStringView uri);

} // namespace baresip
