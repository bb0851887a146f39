// Text of settings files: UTF-8 when the bytes are valid UTF-8, otherwise the
// Windows-1252 code page (files written by the Windows program). Both
// directions are exact: every Windows-1252 byte maps to one character and
// back, so untouched text is written back byte for byte.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace ini
{

enum class Encoding { Utf8, Windows1252 };

bool isValidUtf8(const QByteArray &bytes);

QString decode(const QByteArray &bytes, Encoding encoding);
// False in *lossless when a character has no Windows-1252 byte ('?' is put
// in its place).
QByteArray encode(QStringView text, Encoding encoding, bool *lossless = nullptr);
bool encodable(QStringView text, Encoding encoding);

} // namespace ini
