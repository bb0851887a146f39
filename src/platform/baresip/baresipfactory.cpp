// Makes "Provider=baresip" lines of the telephony configuration file work:
//
//   [Bureau]
//   Provider=baresip
//   Name=Bureau
//   Host=127.0.0.1        ; where baresip's ctrl_tcp listens (default 127.0.0.1)
//   Port=4444             ; its ctrl_tcp port (required)
//   Account=sip:201@pbx   ; optional: the account used for outgoing calls
//   ReplyTimeout=9000     ; optional, ms
//   ConnectTimeout=3000   ; optional, ms
//   ReconnectWindow=3000  ; optional, ms
#include "baresip/baresipprovider.h"
#include "tapi/deviceregistry.h"

namespace baresip
{

namespace
{

int msSetting(const tapi::DeviceConfig &device, const QString &key, int fallback)
{
    bool ok = false;
    const int v = device.value(key).trimmed().toInt(&ok);
    return ok && v > 0 && v <= 600000 ? v : fallback;
}

} // namespace

BaresipSettings settingsFor(const tapi::DeviceConfig &device)
{
    BaresipSettings s;
    const QString host = device.value(QStringLiteral("Host")).trimmed();
    if (!host.isEmpty())
        s.host = host;
    bool ok = false;
    const uint port = device.value(QStringLiteral("Port")).trimmed().toUInt(&ok);
    s.port = ok && port > 0 && port <= 65535 ? static_cast<quint16>(port) : 0;
    s.account = device.value(QStringLiteral("Account")).trimmed();
    s.replyTimeout = msSetting(device, QStringLiteral("ReplyTimeout"), s.replyTimeout);
    s.connectTimeout = msSetting(device, QStringLiteral("ConnectTimeout"), s.connectTimeout);
    s.reconnectWindow = msSetting(device, QStringLiteral("ReconnectWindow"), s.reconnectWindow);
    return s;
}

namespace
{

[[maybe_unused]] const bool registered = [] {
    tapi::registerProviderFactory(QStringLiteral("baresip"), [](const tapi::DeviceConfig &device) {
        return std::unique_ptr<tapi::TapiProvider>(new BaresipProvider(settingsFor(device)));
    });
    return true;
}();

} // namespace

} // namespace baresip
