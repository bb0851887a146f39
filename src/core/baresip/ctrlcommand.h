// Commands for baresip's control port. baresip 1.0.0 takes "params" as a C
// string without checking its JSON type (a number crashes it), so params are
// only ever written as JSON strings, and every text is checked here first.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

namespace baresip
{

// baresip joins command, a blank and params and cuts the result at 1023 bytes.
inline constexpr qsizetype MaxCommandLine = 1023;
inline constexpr qsizetype MaxDialString = 256;

// The netstring frame of one command, or nothing when the command name is not
// a plain name, params holds control characters, the line would be cut, or
// the token is not a plain word.
std::optional<QByteArray> encodeCommand(
    QStringView command, const std::optional<QString> &params, QStringView token);

// "0-9 * # A-D": the only characters sndcode sends as telephone events.
bool isDtmfDigit(QChar c);
bool isDtmfString(QStringView digits); // non-empty and DTMF only
// A destination for "dial": a number or a SIP URI without blanks, control
// characters or the characters that would end a header field.
bool isDialString(QStringView destination);

} // namespace baresip
