// Telephony constants, with the values the TAPI 2.x line model documents.
#pragma once

#include <cstdint>

namespace tapi
{

// Call states (LINECALLSTATE_*)
inline constexpr uint32_t LINECALLSTATE_IDLE = 0x1;
// Each call state is a distinct single bit, so states can be combined into masks with | and tested
// with &; the line itself compares ProviderCallSnapshot::state with == against IDLE and
// DISCONNECTED.
inline constexpr uint32_t LINECALLSTATE_OFFERING = 0x2;
inline constexpr uint32_t LINECALLSTATE_ACCEPTED = 0x4;
inline constexpr uint32_t LINECALLSTATE_DIALTONE = 0x8;
inline constexpr uint32_t LINECALLSTATE_DIALING = 0x10;
inline constexpr uint32_t LINECALLSTATE_RINGBACK = 0x20;
inline constexpr uint32_t LINECALLSTATE_BUSY = 0x40;
inline constexpr uint32_t LINECALLSTATE_SPECIALINFO = 0x80;
inline constexpr uint32_t LINECALLSTATE_CONNECTED = 0x100;
inline constexpr uint32_t LINECALLSTATE_PROCEEDING = 0x200;
inline constexpr uint32_t LINECALLSTATE_ONHOLD = 0x400;
inline constexpr uint32_t LINECALLSTATE_CONFERENCED = 0x800;
inline constexpr uint32_t LINECALLSTATE_ONHOLDPENDCONF = 0x1000;
inline constexpr uint32_t LINECALLSTATE_ONHOLDPENDTRANSFER = 0x2000;
// Entering this state from any other starts the AutoDropDiscCalls timer in onReport; a second
// DISCONNECTED report for the same call does not start another.
inline constexpr uint32_t LINECALLSTATE_DISCONNECTED = 0x4000;
inline constexpr uint32_t LINECALLSTATE_UNKNOWN = 0x8000;

// Call features (LINECALLFEATURE_*), the ones Ringlet looks at plus their neighbours
inline constexpr uint32_t LINECALLFEATURE_ACCEPT = 0x1;
// Feature values are bits of ProviderCallSnapshot::features; one call can offer several at once,
// so test them with &.
inline constexpr uint32_t LINECALLFEATURE_ADDTOCONF = 0x2;
inline constexpr uint32_t LINECALLFEATURE_ANSWER = 0x4;
inline constexpr uint32_t LINECALLFEATURE_BLINDTRANSFER = 0x8;
inline constexpr uint32_t LINECALLFEATURE_COMPLETECALL = 0x10;
inline constexpr uint32_t LINECALLFEATURE_COMPLETETRANSF = 0x20;
inline constexpr uint32_t LINECALLFEATURE_DIAL = 0x40;
inline constexpr uint32_t LINECALLFEATURE_DROP = 0x80;
inline constexpr uint32_t LINECALLFEATURE_GATHERDIGITS = 0x100;
inline constexpr uint32_t LINECALLFEATURE_GENERATEDIGITS = 0x200;
inline constexpr uint32_t LINECALLFEATURE_GENERATETONE = 0x400;
inline constexpr uint32_t LINECALLFEATURE_HOLD = 0x800;
// SWAPHOLD and UNHOLD sit far above HOLD, and no constant is declared for the bits in between.
inline constexpr uint32_t LINECALLFEATURE_SWAPHOLD = 0x4000000;
inline constexpr uint32_t LINECALLFEATURE_UNHOLD = 0x8000000;

// Call origins (LINECALLORIGIN_*)
inline constexpr uint32_t LINECALLORIGIN_OUTBOUND = 0x1;
// Origin bits fill ProviderCallSnapshot::origin; when that field differs between the stored and
// the new snapshot of an info report, changedInfo sets LINECALLINFOSTATE_ORIGIN.
inline constexpr uint32_t LINECALLORIGIN_INTERNAL = 0x2;
inline constexpr uint32_t LINECALLORIGIN_EXTERNAL = 0x4;
inline constexpr uint32_t LINECALLORIGIN_UNKNOWN = 0x10;
inline constexpr uint32_t LINECALLORIGIN_UNAVAIL = 0x20;
inline constexpr uint32_t LINECALLORIGIN_CONFERENCE = 0x40;
inline constexpr uint32_t LINECALLORIGIN_INBOUND = 0x80;

// Disconnect modes (LINEDISCONNECTMODE_*)
inline constexpr uint32_t LINEDISCONNECTMODE_NORMAL = 0x1;
// Disconnect modes arrive in ProviderCallSnapshot::stateMode, which carries them for a call in the
// DISCONNECTED state.
inline constexpr uint32_t LINEDISCONNECTMODE_UNKNOWN = 0x2;
inline constexpr uint32_t LINEDISCONNECTMODE_REJECT = 0x4;
inline constexpr uint32_t LINEDISCONNECTMODE_PICKUP = 0x8;
inline constexpr uint32_t LINEDISCONNECTMODE_FORWARDED = 0x10;
inline constexpr uint32_t LINEDISCONNECTMODE_BUSY = 0x20;
inline constexpr uint32_t LINEDISCONNECTMODE_NOANSWER = 0x40;
inline constexpr uint32_t LINEDISCONNECTMODE_BADADDRESS = 0x80;
inline constexpr uint32_t LINEDISCONNECTMODE_UNREACHABLE = 0x100;
inline constexpr uint32_t LINEDISCONNECTMODE_CONGESTION = 0x200;
inline constexpr uint32_t LINEDISCONNECTMODE_INCOMPATIBLE = 0x400;
inline constexpr uint32_t LINEDISCONNECTMODE_UNAVAIL = 0x800;
inline constexpr uint32_t LINEDISCONNECTMODE_NODIALTONE = 0x1000;

// Media modes (LINEMEDIAMODE_*)
inline constexpr uint32_t LINEMEDIAMODE_UNKNOWN = 0x2;
// Media mode bits serve twice: as the mask of modes watched when the line opens
// (TTapiLine::MediaModes) and as one call's mode in MakeCall (CallParams.MediaMode,
// INTERACTIVEVOICE by default).
inline constexpr uint32_t LINEMEDIAMODE_INTERACTIVEVOICE = 0x4;
inline constexpr uint32_t LINEMEDIAMODE_AUTOMATEDVOICE = 0x8;
inline constexpr uint32_t LINEMEDIAMODE_DATAMODEM = 0x10;
inline constexpr uint32_t LINEMEDIAMODE_G3FAX = 0x20;
inline constexpr uint32_t LINEMEDIAMODE_TDD = 0x40;
inline constexpr uint32_t LINEMEDIAMODE_G4FAX = 0x80;
inline constexpr uint32_t LINEMEDIAMODE_DIGITALDATA = 0x100;
inline constexpr uint32_t LINEMEDIAMODE_TELETEX = 0x200;
inline constexpr uint32_t LINEMEDIAMODE_VIDEOTEX = 0x400;
inline constexpr uint32_t LINEMEDIAMODE_TELEX = 0x800;
inline constexpr uint32_t LINEMEDIAMODE_MIXED = 0x1000;
inline constexpr uint32_t LINEMEDIAMODE_ADSI = 0x2000;
inline constexpr uint32_t LINEMEDIAMODE_VOICEVIEW = 0x4000;
inline constexpr uint32_t LINEMEDIAMODE_VIDEO = 0x8000;

// Privileges (LINECALLPRIVILEGE_*)
inline constexpr uint32_t LINECALLPRIVILEGE_NONE = 0x1;
// setActive ORs NONE, MONITOR and OWNER together from TTapiPrivileges into one Open request; with
// the default settings only MONITOR (0x2) is set.
inline constexpr uint32_t LINECALLPRIVILEGE_MONITOR = 0x2;
inline constexpr uint32_t LINECALLPRIVILEGE_OWNER = 0x4;

// Call information items (LINECALLINFOSTATE_*), the ones OnCallInfo reports
inline constexpr uint32_t LINECALLINFOSTATE_OTHER = 0x1;
// changedInfo returns an OR of these bits; OTHER (0x1) is used alone, for a newly seen call or
// when none of the compared fields changed.
inline constexpr uint32_t LINECALLINFOSTATE_MEDIAMODE = 0x10;
inline constexpr uint32_t LINECALLINFOSTATE_ORIGIN = 0x100;
// Set when either the caller's number or the caller's name differs between the old and new
// snapshot; CALLEDID is set the same way for the called party.
inline constexpr uint32_t LINECALLINFOSTATE_CALLERID = 0x8000;
inline constexpr uint32_t LINECALLINFOSTATE_CALLEDID = 0x10000;

// Bearer mode
inline constexpr uint32_t LINEBEARERMODE_VOICE = 0x1;

} // namespace tapi
