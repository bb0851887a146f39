// The dialing settings as the configuration window holds them, read at the
// moment of use into plain values.
#pragma once

#include "dialing/dialdecode.h"

class TForm1;

namespace dialing
{

struct OutgoingCallSettings {
    bool dialBusinessCode = false; // Check_codea
    bool direct = false; // Check_direct: one-step call
    bool dialEntryCode = false; // Check_entree
    QString entryCode; // Edit_entree
    bool pauseAroundCode = false; // Check_ava
    int pauseBeforeCode = 0; // Spin_Edit1: seconds (half of it after the entry code)
    int pauseAfterCode = 0; // Spin_Edit2: seconds
};

// Without a configuration window every setting reads as its default.
DialPrefixSettings readDialPrefixSettings(const TForm1 *form1);
OutgoingCallSettings readOutgoingCallSettings(const TForm1 *form1);

} // namespace dialing
