// A TTapiLine on a "Provider=baresip" device whose phone (A) is a real
// baresip, with a far end (B, "Bob B") driven over its own control port.
#pragma once

#include "baresipharness.h"
#include "tapi/deviceregistry.h"
#include "tapi/tapiline.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <memory>

namespace testing_baresip
{

struct StateSeen {
    const tapi::TTapiCall *call = nullptr; // compared only, never used: it may be freed since
    uint32_t state = 0;
    uint32_t mode = 0;
    uint32_t features = 0;
    QString callerNumber;
};

class LineFixture final
{
public:
    // The far end and the phone; false when baresip does not start.
    bool startPhones(bool console = false);
    // The registry section for the phone's line, with optional extra keys.
    void makeLine(const QString &extraSettings = {});
    bool open();

    // B dials A and the line offers the call.
    tapi::TTapiCall *incoming(FarEnd &from);
    tapi::TTapiCall *incoming() { return incoming(*far); }
    // The call's states as the line reported them, in order.
    QList<uint32_t> statesOf(const tapi::TTapiCall *call) const;
    bool reached(const tapi::TTapiCall *call, uint32_t state, int timeoutMs = 5000) const;
    // The state mode reported with the call's last report of that state (0: none).
    uint32_t modeAt(const tapi::TTapiCall *call, uint32_t state) const;
    // A third phone that calls A too (name "Carol C", user 401).
    bool startThird(BaresipPhone &phone, FarEnd &end);

    std::unique_ptr<BaresipPhone> a, b;
    std::unique_ptr<FarEnd> far;
    tapi::DeviceRegistry registry;
    std::unique_ptr<tapi::TTapiLine> line;
    QList<tapi::TTapiCall *> newCalls;
    QList<StateSeen> states;
    QList<tapi::TTapiCall *> disconnected;
    QStringList closedReasons;
};

} // namespace testing_baresip
