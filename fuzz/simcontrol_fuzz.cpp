// The simulated exchange's control socket: each input line is one request as
// ringlet-phone sends it, run in order against one exchange.
#include "simexchange/simcontrol.h"
#include "simexchange/simexchange.h"

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sim::SimExchange exchange;
    exchange.deskIdleDelay = -1; // no timers: nothing runs an event loop here
    exchange.addDesk(QStringLiteral("Desk A"), QStringLiteral("201"));
    exchange.addDesk(QStringLiteral("Desk B"));
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> lines = input.split('\n');
    for (const QByteArray &line : lines) {
        const QByteArray reply = sim::handleRequestLine(exchange, line);
        if (!reply.endsWith('\n'))
            __builtin_trap();
    }
    return 0;
}
