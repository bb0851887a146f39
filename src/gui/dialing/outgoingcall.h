// The outgoing call sequence: the confirmation question, then the call placed
// in one step or dialed piece by piece with the pauses some exchanges need.
#pragma once

#include "dialsettings.h"

#include <QString>

class QWidget;

namespace tapi
{
class TTapiLine;
}

namespace dialing
{

// The question asked before dialing.
QString confirmationText(const QString &businessCode, const QString &number);

// Asks, then places the call on line. Every failure ends in one message box
// "Erreur sur appel ..." over parent; nothing is raised. The pauses block the
// calling thread; a negative pause waits nothing.
void placeOutgoingCall(QWidget *parent, tapi::TTapiLine &line, const OutgoingCallSettings &settings,
    const QString &businessCode, const QString &number);

} // namespace dialing
