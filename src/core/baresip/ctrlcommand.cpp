/*
 * Checks command names, tokens, parameters, DTMF digits and dial destinations, and builds one
 * command as compact JSON wrapped by encodeNetstring().
 */
#include "baresip/ctrlcommand.h"

#include "baresip/netstring.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace baresip
{

namespace
{

// Length 1 to 64 units; with allowDigitsAndDash false only a-z and "_" pass, with true also A-Z,
// 0-9 and "-".
bool isPlainWord(QStringView s, bool allowDigitsAndDash)
{
    if (s.isEmpty() || s.size() > 64)
        return false;
    for (QChar c : s) {
        const bool ok = (c >= u'a' && c <= u'z') || c == u'_'
            || (allowDigitsAndDash && ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-'));
        if (!ok)
            return false;
    }
    return true;
}

bool hasControl(QStringView s)
{
    for (QChar c : s) {
        // The Unicode control category also catches U+0080 to U+009F, beyond the ASCII controls
        // and DEL.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

} // namespace

std::optional<QByteArray> encodeCommand(
    QStringView command, const std::optional<QString> &params, QStringView token)
{
    if (!isPlainWord(command, false))
        return std::nullopt;
    if (!token.isEmpty() && !isPlainWord(token, true))
        return std::nullopt;
    QJsonObject o;
    o.insert(QStringLiteral("command"), command.toString());
    if (params) {
        if (hasControl(*params))
            return std::nullopt;
        // Counted in UTF-8 bytes: "dial" (4) plus the blank (1) plus 1019 bytes of params makes
        // 1024 and is refused.
        const qsizetype line = command.toUtf8().size() + 1 + params->toUtf8().size();
        if (line > MaxCommandLine)
            return std::nullopt;
        o.insert(QStringLiteral("params"), *params); // always a JSON string
    }
    if (!token.isEmpty())
        o.insert(QStringLiteral("token"), token.toString());
    return encodeNetstring(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

bool isDtmfDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || c == u'*' || c == u'#' || (c >= u'A' && c <= u'D');
}

bool isDtmfString(QStringView digits)
{
    if (digits.isEmpty())
        return false;
    for (QChar c : digits) {
        if (!isDtmfDigit(c))
            return false;
    }
    return true;
}

bool isDialString(QStringView destination)
{
    if (destination.isEmpty() || destination.size() > MaxDialString)
        return false;
    for (QChar c : destination) {
        // Each unit is checked as a one-unit view; the length limit above counts UTF-16 units, not
        // bytes.
        if (c.isSpace() || hasControl(QStringView(&c, 1)))
            return false;
        if (c == u'<' || c == u'>' || c == u'"' || c == u'\\')
            return false;
    }
    return true;
}

} // namespace baresip
