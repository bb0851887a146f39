/*
 * Decodes dial request text: the part after the scheme is cleaned, a '|' is appended so that the
 * last field is terminated, and fields are taken by position with ExtractField, in a layout that
 * depends on whether the payload starts with 'p'. Every pattern pass goes through replaceEvery,
 * which matches letters in either case.
 */
#include "dialdecode.h"

namespace dialing
{

QString ExtractField(const QString &text, QChar separator, int index)
{
    if (index < 1)
        return {};
    qsizetype start = 0;
    // Example: "a|b|c|" with index 2: field 1 ends at 1 and start becomes 2, then field 2 ends at
    // 3, giving "b".
    for (int field = 1;; ++field) {
        const qsizetype end = text.indexOf(separator, start);
        if (end < 0)
            return {};
        if (field == index)
            return text.mid(start, end - start);
        start = end + 1;
    }
}

namespace
{
QString replaceEvery(const QString &text, const QString &pattern, const QString &replacement)
{
    // An empty pattern would match at every position without advancing, so the text is returned
    // unchanged.
    if (pattern.isEmpty())
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype hit = text.indexOf(pattern, from, Qt::CaseInsensitive);
        if (hit < 0)
            break;
        result += QStringView(text).mid(from, hit - from);
        result += replacement;
        from = hit + pattern.size();
    }
    result += QStringView(text).mid(from);
    return result;
}
} // namespace

QString removeEvery(const QString &text, const QString &pattern)
{
    return replaceEvery(text, pattern, QString());
}

QString cleanPayload(const QString &payload)
{
    // Browsers escape "|" when they hand a link to its scheme handler; every
    // other escape but "%20" is left as it stands.
    QString cleaned = replaceEvery(payload, QStringLiteral("%7C"), QStringLiteral("|"));
    cleaned = removeEvery(cleaned, QStringLiteral("%20"));
    cleaned = removeEvery(cleaned, QStringLiteral(" "));
    return removeEvery(cleaned, QStringLiteral("."));
}

std::optional<DecodedDialRequest> decodeDialRequest(
    const QString &text, qsizetype schemeLength, const DialPrefixSettings &settings)
{
    // A text no longer than the scheme leaves an empty payload, so the request is dropped.
    const QString payload = cleanPayload(text.size() > schemeLength ? text.mid(schemeLength) : QString());
    if (payload.isEmpty())
        return std::nullopt;

    const QString fields = payload + QLatin1Char('|');
    const QChar bar(QLatin1Char('|'));
    DecodedDialRequest request;
    QString prefix = settings.addOutsidePrefix ? settings.outsidePrefix : QString();
    // Example: "p:0612|x|B7" gives business code "B7" (field 3) and number "0612"; the hiding code
    // goes after the outside prefix, and both go before the number.
    if (payload.front() == QLatin1Char('p')) {
        request.patient = true;
        request.businessCode = ExtractField(fields, bar, 3);
        request.number = removeEvery(ExtractField(fields, bar, 1), QStringLiteral("p:"));
        if (settings.hideCallerId)
            prefix += settings.hidingCode;
    } else {
        request.businessCode = ExtractField(fields, bar, 2);
        request.number = ExtractField(fields, bar, 1);
    }
    request.number.prepend(prefix);
    return request;
}

} // namespace dialing
