/*
 * Encodes payloads as netstrings and cuts a received byte stream back into payloads. feed()
 * appends bytes to one buffer and next() reads frames from the read position m_pos, moving it past
 * each complete frame; the caller calls next() repeatedly after each feed() until it yields
 * nothing. A malformed frame clears the buffer and records an error, after which feed() and next()
 * do nothing until reset().
 */
#include "baresip/netstring.h"

namespace baresip
{

QByteArray encodeNetstring(QByteArrayView payload)
{
    // Example: "hello" becomes "5:hello,", the length written in decimal without padding.
    QByteArray out = QByteArray::number(payload.size());
    out.reserve(out.size() + payload.size() + 2);
    out.append(':');
    out.append(payload);
    out.append(',');
    return out;
}

void NetstringReader::feed(QByteArrayView bytes)
{
    if (failed())
        return;
    // Drop what was consumed before growing the buffer further.
    if (m_pos > 0 && m_pos >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(bytes);
}

std::optional<QByteArray> NetstringReader::next()
{
    if (failed())
        return std::nullopt;
    const qsizetype avail = m_buffer.size() - m_pos;
    const char *p = m_buffer.constData() + m_pos;

    qsizetype digits = 0;
    qint64 length = 0;
    // A tenth digit fails at once, so length stays at most 999999999 and cannot overflow.
    while (digits < avail && p[digits] >= '0' && p[digits] <= '9') {
        if (digits == MaxLengthDigits) {
            fail(QStringLiteral("netstring length has more than %1 digits").arg(MaxLengthDigits));
            return std::nullopt;
        }
        length = length * 10 + (p[digits] - '0');
        ++digits;
    }
    if (digits == avail) {
        if (digits > MaxLengthDigits)
            fail(QStringLiteral("netstring length has more than %1 digits").arg(MaxLengthDigits));
        return std::nullopt; // length not complete yet
    }
    if (digits == 0) {
        fail(QStringLiteral("netstring without a length (byte 0x%1)")
                 .arg(static_cast<unsigned char>(p[0]), 2, 16, QLatin1Char('0')));
        return std::nullopt;
    }
    if (p[digits] != ':') {
        fail(QStringLiteral("netstring length not followed by ':'"));
        return std::nullopt;
    }
    if (digits > 1 && p[0] == '0') {
        fail(QStringLiteral("netstring length with a leading zero"));
        return std::nullopt;
    }
    if (length > MaxFrameSize) {
        fail(QStringLiteral("netstring of %1 bytes is larger than %2").arg(length).arg(MaxFrameSize));
        return std::nullopt;
    }
    // Example: "12:hello world!," needs 2 digits + ':' + 12 bytes + ',' = 16 bytes.
    const qsizetype need = digits + 1 + static_cast<qsizetype>(length) + 1;
    if (avail < need)
        return std::nullopt;
    if (p[need - 1] != ',') {
        fail(QStringLiteral("netstring not terminated by ','"));
        return std::nullopt;
    }
    QByteArray payload(p + digits + 1, static_cast<qsizetype>(length));
    m_pos += need;
    if (m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    }
    return payload;
}

void NetstringReader::reset()
{
    m_buffer.clear();
    m_pos = 0;
    m_error.clear();
}

void NetstringReader::fail(const QString &error)
{
    m_error = error;
    m_buffer.clear();
    m_pos = 0;
}

} // namespace baresip
