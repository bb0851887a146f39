// Names of request kinds, disconnect modes and origins, as the control
// commands accept them.
#include "simexchange.h"
#include "tapi/tapicall.h"
#include "tapi/tapiconst.h"

using namespace tapi;

namespace sim
{

std::optional<RequestKind> requestKindFromName(const QString &name)
{
    // The two lists run in parallel: shortNames[i] names kinds[i], so keep them aligned. A name
    // matches either the short form or the kind's requestFunctionName text, ignoring letter case.
    static const QList<RequestKind> kinds = { RequestKind::Open, RequestKind::MakeCall, RequestKind::Answer,
        RequestKind::Drop, RequestKind::Hold, RequestKind::Unhold, RequestKind::SwapHold, RequestKind::Dial,
        RequestKind::SetOwner };
    static const QStringList shortNames = { QStringLiteral("open"), QStringLiteral("makecall"),
        QStringLiteral("answer"), QStringLiteral("drop"), QStringLiteral("hold"), QStringLiteral("unhold"),
        QStringLiteral("swaphold"), QStringLiteral("dial"), QStringLiteral("setowner") };
    for (int i = 0; i < kinds.size(); ++i) {
        if (name.compare(shortNames[i], Qt::CaseInsensitive) == 0
            || name.compare(requestFunctionName(kinds[i]), Qt::CaseInsensitive) == 0)
            return kinds[i];
    }
    // An unknown name gives nullopt.
    return std::nullopt;
}

namespace
{

std::optional<uint32_t> parseNumber(const QString &text)
{
    bool ok = false;
    // The "0x" prefix is matched without case, so "0X20" gives 32 and "20" gives 20. Empty or
    // non-numeric text fails toUInt and gives nullopt.
    const uint32_t v = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toUInt(&ok, 16)
                                                                                 : text.toUInt(&ok, 10);
    return ok ? std::optional<uint32_t>(v) : std::nullopt;
}

} // namespace

std::optional<uint32_t> disconnectModeFromName(const QString &name)
{
    // Walks single bits from 1 up to LINEDISCONNECTMODE_UNAVAIL and compares the name with each
    // bit's text. A combination of modes can therefore only be given as a number.
    for (uint32_t bit = 1; bit <= LINEDISCONNECTMODE_UNAVAIL; bit <<= 1) {
        if (name.compare(disconnectModeText(bit), Qt::CaseInsensitive) == 0)
            return bit;
    }
    // NODIALTONE is matched by name here, apart from the bit loop.
    if (name.compare(QLatin1String("NODIALTONE"), Qt::CaseInsensitive) == 0)
        return LINEDISCONNECTMODE_NODIALTONE;
    // Falls back to a number, e.g. "0x20" or "32".
    return parseNumber(name);
}

std::optional<uint32_t> originFromName(const QString &name)
{
    static const QList<QPair<QString, uint32_t>> names = {
        { QStringLiteral("outbound"), LINECALLORIGIN_OUTBOUND },
        { QStringLiteral("internal"), LINECALLORIGIN_INTERNAL },
        { QStringLiteral("external"), LINECALLORIGIN_EXTERNAL },
        { QStringLiteral("unknown"), LINECALLORIGIN_UNKNOWN },
        { QStringLiteral("unavail"), LINECALLORIGIN_UNAVAIL },
        { QStringLiteral("conference"), LINECALLORIGIN_CONFERENCE },
        { QStringLiteral("inbound"), LINECALLORIGIN_INBOUND },
    };
    // The first name that matches without case wins; otherwise the text is read as a number, e.g.
    // "0x4".
    for (const auto &[n, v] : names) {
        if (name.compare(n, Qt::CaseInsensitive) == 0)
            return v;
    }
    return parseNumber(name);
}

} // namespace sim
