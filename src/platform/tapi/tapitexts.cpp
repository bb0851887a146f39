// Texts of the telephony constants, as the call queries give them.
#include "tapicall.h"
#include "tapiconst.h"

#include <array>
#include <utility>

namespace tapi
{

// Maps a state that is exactly one flag to its name by bit position: 0x100 is bit 8 and gives
// "CONNECTED". Zero, a mix of flags such as 0x300, or a bit above 15 falls through to the hex
// form, here "LINECALLSTATE_$300".
QString callStateText(uint32_t state)
{
    // Index i names the flag 1 << i, so the order of this list must follow the bit order.
    static constexpr std::array<const char *, 16> names = { "IDLE", "OFFERING", "ACCEPTED", "DIALTONE",
        "DIALING", "RINGBACK", "BUSY", "SPECIALINFO", "CONNECTED", "PROCEEDING", "ONHOLD", "CONFERENCED",
        "ONHOLDPENDCONF", "ONHOLDPENDTRANSFER", "DISCONNECTED", "UNKNOWN" };
    for (size_t bit = 0; bit < names.size(); ++bit) {
        if (state == (1u << bit))
            return QString::fromLatin1(names[bit]);
    }
    // Hex is upper case with no leading zeros, so 0x1a0 gives "LINECALLSTATE_$1A0".
    return QStringLiteral("LINECALLSTATE_$") + QString::number(state, 16).toUpper();
}

// Uses the same scheme as callStateText over 12 bits, but any value that is not exactly one of
// them gives an empty string, e.g. 0 or 0x3.
QString disconnectModeText(uint32_t mode)
{
    static constexpr std::array<const char *, 12> names
        = { "NORMAL", "UNKNOWN", "REJECT", "PICKUP", "FORWARDED", "BUSY", "NOANSWER", "BADADDRESS",
              "UNREACHABLE", "CONGESTION", "INCOMPATIBLE", "UNAVAIL" };
    for (size_t bit = 0; bit < names.size(); ++bit) {
        if (mode == (1u << bit))
            return QString::fromLatin1(names[bit]);
    }
    return {};
}

// Unlike the two functions above, this accepts a combination: each flag set in modes adds its
// name, in table order, joined by separator. INTERACTIVEVOICE|G3FAX with ", " gives
// "INTERACTIVEVOICE, G3FAX". Bits not in the table are dropped, and no match gives an empty
// string.
QString mediaModeText(uint32_t modes, const QString &separator)
{
    // The order in which the names are listed; UNKNOWN comes late on purpose.
    static constexpr std::array<std::pair<uint32_t, const char *>, 15> names = { {
        { LINEMEDIAMODE_INTERACTIVEVOICE, "INTERACTIVEVOICE" },
        { LINEMEDIAMODE_AUTOMATEDVOICE, "AUTOMATEDVOICE" },
        { LINEMEDIAMODE_DATAMODEM, "DATAMODEM" },
        { LINEMEDIAMODE_G3FAX, "G3FAX" },
        { LINEMEDIAMODE_TDD, "TDD" },
        { LINEMEDIAMODE_G4FAX, "G4FAX" },
        { LINEMEDIAMODE_DIGITALDATA, "DIGITALDATA" },
        { LINEMEDIAMODE_TELETEX, "TELETEX" },
        { LINEMEDIAMODE_VIDEOTEX, "VIDEOTEX" },
        { LINEMEDIAMODE_TELEX, "TELEX" },
        { LINEMEDIAMODE_MIXED, "MIXED" },
        { LINEMEDIAMODE_ADSI, "ADSI" },
        { LINEMEDIAMODE_VOICEVIEW, "VOICEVIEW" },
        { LINEMEDIAMODE_UNKNOWN, "UNKNOWN" },
        { LINEMEDIAMODE_VIDEO, "VIDEO" },
    } };
    QStringList parts;
    for (const auto &[bit, name] : names) {
        if (modes & bit)
            parts << QString::fromLatin1(name);
    }
    return parts.join(separator);
}

} // namespace tapi

namespace tapi
{

// Gives the API function name behind each request kind. A value outside the listed enumerators,
// such as one cast from 42, reaches the fallback "line request 42".
QString requestFunctionName(RequestKind kind)
{
    switch (kind) {
    case RequestKind::Open:
        return QStringLiteral("lineOpen");
    case RequestKind::MakeCall:
        return QStringLiteral("lineMakeCall");
    case RequestKind::Answer:
        return QStringLiteral("lineAnswer");
    case RequestKind::Drop:
        return QStringLiteral("lineDrop");
    case RequestKind::Hold:
        return QStringLiteral("lineHold");
    case RequestKind::Unhold:
        return QStringLiteral("lineUnhold");
    case RequestKind::SwapHold:
        return QStringLiteral("lineSwapHold");
    case RequestKind::Dial:
        return QStringLiteral("lineDial");
    case RequestKind::SetOwner:
        return QStringLiteral("lineSetCallPrivilege");
    }
    return QStringLiteral("line request %1").arg(int(kind));
}

} // namespace tapi
