// A telephone line device seen through a provider, with the behaviour of a
// TAPI 2.x line component: synchronous requests that keep the GUI thread's
// event loop running while they wait, events in TAPI order, automatic release
// of idle calls and drop of disconnected calls.
#pragma once

#include "tapicall.h"
#include "tapiconst.h"
#include "tapierror.h"
#include "tapiprovider.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QThread;

namespace tapi
{

class DeviceRegistry;

struct TTapiPrivileges {
    bool AutoSelect = false;
    bool Owner = false;
    bool Monitor = true;
    bool None = false;
};

struct TTapiCallParams {
    uint32_t Flags = 0;
    uint32_t NoAnswerTimeout = 15;
    uint32_t BearerMode = LINEBEARERMODE_VOICE;
    uint32_t MediaMode = LINEMEDIAMODE_INTERACTIVEVOICE;
    uint32_t AddressID = 0;
};

struct TTapiCallOptions {
    bool AutoOwner = true;
    QString GatherTerminationDigits = QStringLiteral("*#");
};

struct TTapiLineOptions {
    int ReplyTimeout = 10000; // ms
    bool SyncMode = true;
    int AutoFreeIdleCalls = 500; // ms; 0 = never
    int AutoDropDiscCalls = 500; // ms; 0 = never
};

class TTapiLine final : public QObject
{
    Q_OBJECT
public:
    // registry: where line devices come from (nullptr: the default registry,
    // read from the telephony configuration file).
    explicit TTapiLine(QObject *parent = nullptr, DeviceRegistry *registry = nullptr);
    ~TTapiLine() override;

    // Settings
    uint32_t MediaModes = 0;
    TTapiPrivileges Privileges;
    TTapiCallParams CallParams;
    TTapiCallOptions CallOptions;
    TTapiLineOptions Options;

    // Events (run on the GUI thread; an exception thrown by a handler is
    // caught and dropped by the line).
    std::function<void(TTapiLine *, TTapiCall *)> OnNewCall;
    std::function<void(TTapiLine *, TTapiCall *, uint32_t state)> OnCallState;
    std::function<void(TTapiLine *, TTapiCall *, uint32_t infoState)> OnCallInfo;
    std::function<void(TTapiLine *, TTapiCall *)> OnDisconnected;
    std::function<void(TTapiLine *, TTapiCall *)> OnIdle;
    std::function<void(TTapiLine *, TTapiCall *)> OnCallEnd;
    std::function<void(TTapiLine *, TTapiCall *)> OnCallDeallocate;
    // Not a TAPI call event: the service closed the line on its own. The
    // line is already inactive and its calls freed when this runs.
    std::function<void(TTapiLine *, const QString &reason)> OnLineClosed;

    QStringList DeviceList() const;
    QString DeviceName() const;
    void setDeviceName(const QString &name);

    bool Active() const;
    void setActive(bool active); // raises ETapiError when opening fails

    int CallCount() const;
    TTapiCall *CallAt(int index) const; // index order = order of arrival
    std::vector<TTapiCall *> Calls() const;

    TTapiCall *MakeCall(const QString &number, uint32_t countryCode = 0);
    int LastRequestID() const;

    DeviceRegistry *registry() const;

    // Used by TTapiCall: send one request and wait for its reply (SyncMode).
    ProviderCallId syncRequest(
        RequestKind kind, ProviderCallId call, ProviderCallId other = 0, const QString &text = {});

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tapi
