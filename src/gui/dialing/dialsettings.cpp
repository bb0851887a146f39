/*
 * Copies the dialing checkboxes, text fields and spin boxes of the configuration window into plain
 * settings structs when they are needed, so the dialing code works on values and never on the
 * widgets.
 */
#include "dialsettings.h"

#include "config/form1.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

namespace dialing
{

DialPrefixSettings readDialPrefixSettings(const TForm1 *form1)
{
    DialPrefixSettings settings;
    // With no window, the struct goes back as constructed.
    if (!form1)
        return settings;
    settings.addOutsidePrefix = form1->Check_0->isChecked();
    settings.outsidePrefix = form1->edit_zero->text();
    settings.hideCallerId = form1->Check_masque->isChecked();
    settings.hidingCode = form1->edit_3651->text();
    return settings;
}

OutgoingCallSettings readOutgoingCallSettings(const TForm1 *form1)
{
    OutgoingCallSettings settings;
    if (!form1)
        return settings;
    settings.dialBusinessCode = form1->Check_codea->isChecked();
    settings.direct = form1->Check_direct->isChecked();
    settings.dialEntryCode = form1->Check_entree->isChecked();
    settings.entryCode = form1->Edit_entree->text();
    settings.pauseAroundCode = form1->Check_ava->isChecked();
    settings.pauseBeforeCode = form1->Spin_Edit1->value();
    // Both pauses are copied as the spin boxes hold them; the dialing code treats negatives as
    // zero.
    settings.pauseAfterCode = form1->Spin_Edit2->value();
    return settings;
}

} // namespace dialing
