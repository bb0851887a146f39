/*
 * Converts settings-file bytes to and from text, as UTF-8 or as Windows-1252. For Windows-1252,
 * bytes below 0x80 and from 0xA0 up keep their value as the character code, while bytes 0x80 to
 * 0x9F go through the kHigh table in both directions. encode puts '?' for a character that has no
 * byte, and encodable reports such a character.
 */
#include "ini/textcodec.h"

#include <QStringDecoder>
#include <array>

namespace ini
{

namespace
{

// Bytes 0x80-0x9F of Windows-1252. The five bytes the code page leaves
// undefined map to the control character of the same value, as the system's
// conversion does, so that they survive a round trip.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

int toWindows1252(char16_t c)
{
    // These ranges are the same in Latin-1 and Windows-1252, so the character code is also the
    // byte.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    // A linear search of the 32 entries; the index gives the byte 0x80 + i.
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == c)
            return int(0x80 + i);
    }
    return -1;
}

} // namespace

bool isValidUtf8(const QByteArray &bytes)
{
    // Stateless decoding of the whole buffer means a sequence cut off at the end counts as an
    // error; an empty buffer counts as valid.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

QString decode(const QByteArray &bytes, Encoding encoding)
{
    if (encoding == Encoding::Utf8)
        return QString::fromUtf8(bytes);
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b));
    }
    return text;
}

QByteArray encode(QStringView text, Encoding encoding, bool *lossless)
{
    if (lossless)
        *lossless = true;
    if (encoding == Encoding::Utf8)
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text) {
        int b = toWindows1252(c.unicode());
        // A character that has no byte is written as '?' and reported through lossless, when the
        // caller asked for it.
        if (b < 0) {
            if (lossless)
                *lossless = false;
            b = '?';
        }
        bytes.append(char(b));
    }
    return bytes;
}

bool encodable(QStringView text, Encoding encoding)
{
    bool lossless = true;
    // UTF-8 can hold any text, so only the Windows-1252 case needs a trial encoding.
    if (encoding == Encoding::Windows1252)
        encode(text, encoding, &lossless);
    return lossless;
}

} // namespace ini
