// The provider of a simulated line: the line's worker-thread end of one desk
// of a SimExchange.
#pragma once

#include "tapi/tapiprovider.h"

#include <QPointer>
#include <QString>

namespace tapi
{
class DeviceRegistry;
}

namespace sim
{

class SimExchange;

// For tests and tools: adds a simulated line called name to registry, served
// by exchange (which must outlive the lines that open it). Every "sim" device
// of that registry is then served by exchange.
void addSimulatedLine(
    tapi::DeviceRegistry &registry, SimExchange *exchange, const QString &name, const QString &address = {});

class SimProvider final : public tapi::TapiProvider
{
    Q_OBJECT
public:
    SimProvider(SimExchange *exchange, const QString &desk);
    ~SimProvider() override;

    void request(const tapi::ProviderRequest &req) override;
    void close() override;

private:
    QPointer<SimExchange> m_exchange; // normally outlives the lines that use it
    QString m_desk;
    quint64 m_monitor;
    bool m_closed = false;
};

} // namespace sim
