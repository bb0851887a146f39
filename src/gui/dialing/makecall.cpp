// TMainForm::makecall: the outgoing call sequence of a decoded dial request.
#include "app/mainform.h"
#include "dialsettings.h"
#include "outgoingcall.h"

void TMainForm::makecall(const QString &businessCode, const QString &number)
{
    Devant();
    dialing::placeOutgoingCall(
        this, *TapiLine1, dialing::readOutgoingCallSettings(form1()), businessCode, number);
}
