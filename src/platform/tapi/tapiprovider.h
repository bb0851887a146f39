// The service-provider interface below TTapiLine. A provider drives one kind
// of line device (the simulated exchange, a baresip phone, ...). It lives on
// the line's worker thread: TTapiLine calls its slots through queued
// invocations and receives its signals queued on the GUI thread.
//
// What the line expects of a provider:
// - Signals are delivered in the order they are emitted; a report that
//   belongs to a request should come before that request's reply (the
//   caller then finds the new state when its request returns).
// - Open: report every call already present, then reply. Calls reported
//   before the Open reply are listed by the line without call events.
// - MakeCall: reply with the new call's id (newCall), reporting the call
//   before or after the reply; the line makes the call object from either.
// - Errors are texts such as "LINEERR_OPERATIONFAILED"; the line builds the
//   message of the exception around them.
// - Made by a factory on the GUI thread without a parent, then moved to the
//   worker thread; close() and the destructor run on the worker thread.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>

namespace tapi
{

using ProviderCallId = quint64; // unique per provider instance, never reused

// Everything a provider knows of one call, sent whole with each report.
struct ProviderCallSnapshot {
    ProviderCallId id = 0;
    QString callerNumber;
    QString callerName;
    QString calledNumber; // for an inbound call: the SDA that was dialled
    QString calledName;
    uint32_t origin = 0; // LINECALLORIGIN_* bits
    uint32_t state = 0; // LINECALLSTATE_*
    uint32_t stateMode = 0; // LINEDISCONNECTMODE_* for a disconnected call
    uint32_t features = 0; // LINECALLFEATURE_*
    uint32_t mediaMode = 0; // LINEMEDIAMODE_*
    uint32_t addressId = 0;
    QString addressName; // text of the address that carries the call
};

enum class RequestKind {
    Open, // text: unused; open the device (monitor privilege)
    MakeCall, // text: destination (may be empty: the call waits for digits); reply carries the new call id
    Answer, // call
    Drop, // call
    Hold, // call
    Unhold, // call
    SwapHold, // call = active call, otherCall = held call
    Dial, // call, text: digits
    SetOwner, // call
};

// The name of the telephony function a request stands for ("lineAnswer"...).
QString requestFunctionName(RequestKind kind);

struct ProviderRequest {
    int requestId = 0; // positive, assigned by TTapiLine
    RequestKind kind = RequestKind::Open;
    ProviderCallId call = 0;
    ProviderCallId otherCall = 0;
    QString text;
    uint32_t privileges = 0; // Open: LINECALLPRIVILEGE_* bits asked for
    uint32_t mediaModes = 0; // Open: LINEMEDIAMODE_* bits to watch; MakeCall: the call's media mode
};

class TapiProvider : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~TapiProvider() override = default;

public slots:
    // Handle one request. Must eventually emit requestCompleted for it
    // (success or error), or never if the provider hangs (the line times out).
    virtual void request(const tapi::ProviderRequest &req) = 0;
    // Close the device; no events may follow for its calls.
    virtual void close() = 0;

signals:
    // error empty = success. newCall: for MakeCall, the id of the created call.
    void requestCompleted(int requestId, const QString &error, tapi::ProviderCallId newCall);
    // A new call or a change of state or information. infoChanged: only the
    // call information changed (OnCallInfo); otherwise a state report.
    void callReported(const tapi::ProviderCallSnapshot &snapshot, bool infoChanged);
    // The call object may be forgotten by the provider (after idle).
    void callGone(tapi::ProviderCallId id);
    // The service closed the line on its own (peer gone, connection lost...).
    void lineClosedByService(const QString &reason);
};

} // namespace tapi

Q_DECLARE_METATYPE(tapi::ProviderRequest)
Q_DECLARE_METATYPE(tapi::ProviderCallSnapshot)
