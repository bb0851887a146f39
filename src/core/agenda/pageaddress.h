// The address of a call's page on the agenda server.
#pragma once

#include <QString>

namespace agenda
{

// serverAddress + "/cgi-bin/agenda/frame.pl?sda=" + called + "&number=" + caller.
// The server address is used as typed. The two numbers come from the
// telephone network, where a caller ID can be forged, so they are
// percent-encoded as query values: "+" becomes %2B, a blank %20, "&" %26;
// digits, letters and "-._~" stay as they are.
QString pageAddress(const QString &serverAddress, const QString &calledNumber, const QString &callerNumber);

} // namespace agenda
