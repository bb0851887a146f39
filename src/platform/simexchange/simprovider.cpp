/*
 * Connects one opened line, living on its worker thread, to one desk of a SimExchange. Requests
 * travel to the exchange as queued invocations carrying the desk name and this provider's monitor
 * handle. Every provider connected to the same exchange receives all of its signals, and each
 * keeps only those addressed to its own monitor handle. Once the provider is closed, whether
 * locally or by the service, it drops everything. addSimulatedLine wires a registry's "sim"
 * devices to one given exchange.
 */
#include "simprovider.h"

#include "simexchange.h"
#include "tapi/deviceregistry.h"

namespace sim
{

SimProvider::SimProvider(SimExchange *exchange, const QString &desk)
    : m_exchange(exchange)
    , m_desk(desk)
    , m_monitor(SimExchange::newMonitorHandle())
{
    // The exchange's signals reach this object queued on its (worker) thread.
    connect(exchange, &SimExchange::reported, this,
        [this](quint64 monitor, const tapi::ProviderCallSnapshot &s, bool info) {
            // Reports for other monitors, or any that arrive after close, are ignored; the same
            // filter guards the three handlers below.
            if (monitor == m_monitor && !m_closed)
                emit callReported(s, info);
        });
    connect(exchange, &SimExchange::gone, this, [this](quint64 monitor, tapi::ProviderCallId id) {
        if (monitor == m_monitor && !m_closed)
            emit callGone(id);
    });
    connect(exchange, &SimExchange::replied, this,
        [this](quint64 monitor, int requestId, const QString &error, tapi::ProviderCallId newCall) {
            if (monitor == m_monitor && !m_closed)
                emit requestCompleted(requestId, error, newCall);
        });
    // Marking the provider closed before emitting drops later reports and replies for this
    // monitor, and it also stops the destructor from sending a detach.
    connect(exchange, &SimExchange::closedByService, this, [this](quint64 monitor, const QString &reason) {
        if (monitor == m_monitor && !m_closed) {
            m_closed = true;
            emit lineClosedByService(reason);
        }
    });
}

SimProvider::~SimProvider()
{
    if (!m_closed)
        close();
}

void SimProvider::request(const tapi::ProviderRequest &req)
{
    // m_exchange is a QPointer, so it is null once the exchange is destroyed; the request then
    // fails at once with LINEERR_INVALLINEHANDLE and no new call.
    SimExchange *ex = m_exchange.data();
    if (m_closed || !ex) {
        emit requestCompleted(req.requestId, QStringLiteral("LINEERR_INVALLINEHANDLE"), 0);
        return;
    }
    // Desk, monitor and request are captured by value, so the lambda runs on the exchange's thread
    // without touching this provider, which may be gone by then.
    QMetaObject::invokeMethod(
        ex, [ex, desk = m_desk, monitor = m_monitor, req] { ex->submit(desk, monitor, req); },
        Qt::QueuedConnection);
}

void SimProvider::close()
{
    // Set before the detach is queued, so replies and reports still in flight are dropped by the
    // filters above.
    m_closed = true;
    if (SimExchange *ex = m_exchange.data())
        QMetaObject::invokeMethod(
            ex, [ex, monitor = m_monitor] { ex->detach(monitor); }, Qt::QueuedConnection);
}

} // namespace sim

namespace sim
{

// The device and its desk are added now. The "sim" factory set on this registry takes precedence
// over the registered and built-in ones for every "sim" device of the registry. It also adds the
// desk again on creation, and it keeps the raw exchange pointer.
void addSimulatedLine(
    tapi::DeviceRegistry &registry, SimExchange *exchange, const QString &name, const QString &address)
{
    tapi::DeviceConfig device;
    device.kind = QStringLiteral("sim");
    device.name = name;
    if (!address.isEmpty())
        device.settings.append({ QStringLiteral("Address"), address });
    registry.addDevice(device);
    exchange->addDesk(name, address);
    registry.setFactory(QStringLiteral("sim"), [exchange](const tapi::DeviceConfig &d) {
        exchange->addDesk(d.name, d.value(QStringLiteral("Address")));
        return std::make_unique<SimProvider>(exchange, d.name);
    });
}

} // namespace sim
