// A line device that is a baresip phone, driven through its control port.
// Lives on the line's worker thread, like every provider.
#pragma once

#include "baresip/calltable.h"
#include "baresip/ctrlconnection.h"
#include "tapi/tapiprovider.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>

class QTimer;

namespace tapi
{
struct DeviceConfig;
}

namespace baresip
{

struct BaresipSettings {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    // Longest wait for the event that confirms a request whose reply proves
    // nothing (an answer, a hang-up). Below the line's own reply time-out, so
    // that the reason of a failure is ours and not a bare time-out.
    int replyTimeout = 9000;
    int connectTimeout = 3000; // opening the line
    int reconnectWindow = 3000; // how long a lost connection is retried before the line closes
    QString account; // AOR used for outgoing calls (uafind); empty: baresip's current account
};

// The settings of a "Provider=baresip" section of the telephony configuration file.
BaresipSettings settingsFor(const tapi::DeviceConfig &device);

class BaresipProvider final : public tapi::TapiProvider
{
    Q_OBJECT
public:
    explicit BaresipProvider(const BaresipSettings &settings, QObject *parent = nullptr);
    ~BaresipProvider() override;

    void request(const tapi::ProviderRequest &req) override;
    void close() override;

private:
    enum class LinkState { Closed, Opening, Open, Reconnecting };

    struct Pending {
        tapi::ProviderCallId call = 0;
        QTimer *deadline = nullptr;
        // checked after every event: returns true when the request is over
        std::function<bool()> settled;
    };

    void ensureConnection();
    void onConnected();
    void onConnectFailed(const QString &reason);
    void onLost(const QString &reason);
    void onEvent(const CtrlEvent &event);
    void resync(std::function<void()> then);
    void closeByService(const QString &reason);

    void emitOutputs(const CallOutputs &outputs);
    void complete(int requestId, const QString &error, tapi::ProviderCallId newCall = 0);
    void failAll(const QString &error);
    void track(int requestId, tapi::ProviderCallId call, std::function<bool()> settled);
    void checkSettled();
    bool send(int requestId, const QList<CtrlCommand> &commands, CtrlConnection::BatchDone done);
    QString where() const;

    void makeCall(const tapi::ProviderRequest &req);
    void placeCall(int requestId, tapi::ProviderCallId pid, const QString &destination, bool completeWithId);
    void answer(const tapi::ProviderRequest &req, BaresipCall &call);
    void drop(const tapi::ProviderRequest &req, BaresipCall &call);
    void holdOrResume(const tapi::ProviderRequest &req, BaresipCall &call, bool hold);
    void swapHold(const tapi::ProviderRequest &req, BaresipCall &active);
    void dial(const tapi::ProviderRequest &req, BaresipCall &call);
    void queryCallStat(tapi::ProviderCallId pid);

    BaresipSettings m_settings;
    CtrlConnection *m_conn = nullptr;
    CallTable m_table;
    LinkState m_link = LinkState::Closed;
    int m_openRequest = 0;
    bool m_stopping = false; // baresip announced its exit
    QList<qint64> m_losses; // msecs since epoch of recent losses
    QHash<int, Pending> m_pending;
    QString m_lastAor;
};

} // namespace baresip
