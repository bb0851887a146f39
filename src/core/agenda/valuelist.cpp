/*
 * Decodes a list body, splits it into lines kept as offsets into one string, and indexes every
 * line holding "=" in an open-addressing table keyed by its ASCII-case-folded name. setContent()
 * and loadFromFile() both end in build(), which rebuilds lines and table together. find() walks
 * the table with the same hash and comparison, and value(), line() and lines() copy slices out of
 * the stored text.
 */
#include "valuelist.h"

#include "ini/textcodec.h"

#include <QFile>
#include <QHashSeed>
#include <QStringDecoder>
#include <bit>

namespace
{

constexpr char16_t fold(char16_t c)
{
    // Only A-Z are folded, so "ABC" matches "abc" while letters outside ASCII keep their case.
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// FNV-1a over the ASCII-folded UTF-16 units, seeded per process so that a
// list cannot be shaped to collide on purpose.
std::uint32_t hashFolded(QStringView text)
{
    static const std::uint64_t seed = std::uint64_t(QHashSeed::globalSeed());
    std::uint64_t h = 0xcbf29ce484222325ULL ^ seed;
    for (QChar ch : text) {
        h ^= fold(ch.unicode());
        h *= 0x100000001b3ULL;
    }
    // The table index keeps only low bits (hash & mask), so these steps mix the high bits of the
    // 64-bit state into the 32 bits returned.
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 32;
    return std::uint32_t(h);
}

bool equalFolded(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    const QChar *pa = a.data();
    const QChar *pb = b.data();
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (fold(pa[i].unicode()) != fold(pb[i].unicode()))
            return false;
    }
    return true;
}

} // namespace

QString TValueList::decode(const QByteArray &body)
{
    // Stateless: a sequence cut off at the end counts as invalid. A leading
    // byte-order mark is dropped by the decoder.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(body);
    // Any invalid or cut-off sequence sends the whole body through the Windows-1252 decoder
    // instead.
    if (!utf8.hasError())
        return text;
    return ini::decode(body, ini::Encoding::Windows1252);
}

void TValueList::setContent(const QByteArray &body)
{
    m_text = decode(body);
    build();
}

bool TValueList::loadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray body = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    setContent(body);
    return true;
}

void TValueList::clear()
{
    m_text.clear();
    m_lines.clear();
    m_slots.clear();
}

void TValueList::build()
{
    m_lines.clear();
    m_slots.clear();

    const QChar *data = m_text.constData();
    const qsizetype size = m_text.size();
    qsizetype named = 0;
    qsizetype start = 0;
    int eq = -1;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        // Line ends and "=" all sort at or below "=", so any larger unit is skipped with one
        // comparison.
        if (c > u'=')
            continue;
        if (c == u'=') {
            if (eq < 0)
                eq = int(i - start);
        } else if (c == u'\n' || c == u'\r') {
            m_lines.push_back({ start, int(i - start), eq });
            named += eq >= 0;
            // CR LF ends one line, not two; a lone CR or LF each end a line, so "a\n\nb" gives
            // three lines with an empty middle one.
            if (c == u'\r' && i + 1 < size && data[i + 1] == u'\n')
                ++i;
            start = i + 1;
            eq = -1;
        }
    }
    // Text after the last line end becomes a final line; a body that ends with a line end adds no
    // empty line.
    if (start < size) {
        m_lines.push_back({ start, int(size - start), eq });
        named += eq >= 0;
    }
    if (named == 0)
        return;

    // At most half full: short probe chains for hits and misses alike.
    const std::size_t capacity = std::bit_ceil(std::size_t(named) * 2);
    // Example: three named lines give bit_ceil(6) = 8 slots and mask 7, so a slot index is the
    // hash's low three bits.
    m_slots.assign(capacity, Slot { 0, -1 });
    const std::size_t mask = capacity - 1;
    for (std::size_t n = 0; n < m_lines.size(); ++n) {
        const Line &line = m_lines[n];
        if (line.eq < 0)
            continue;
        const QStringView name = nameOf(line);
        const std::uint32_t h = hashFolded(name);
        // Linear probing always ends: there are at least twice as many slots as named lines, so an
        // empty slot exists.
        for (std::size_t s = h & mask;; s = (s + 1) & mask) {
            Slot &slot = m_slots[s];
            if (slot.line < 0) {
                slot = { h, std::int32_t(n) };
                break;
            }
            if (slot.hash == h && equalFolded(nameOf(m_lines[std::size_t(slot.line)]), name))
                break; // an earlier line already has this name: the first one wins
        }
    }
}

int TValueList::find(QStringView key) const
{
    if (m_slots.empty())
        return -1;
    const std::uint32_t h = hashFolded(key);
    const std::size_t mask = m_slots.size() - 1;
    // An empty slot ends the search: build() never removes entries, so the name cannot lie further
    // on.
    for (std::size_t s = h & mask;; s = (s + 1) & mask) {
        const Slot &slot = m_slots[s];
        if (slot.line < 0)
            return -1;
        if (slot.hash == h && equalFolded(nameOf(m_lines[std::size_t(slot.line)]), key))
            return slot.line;
    }
}

QString TValueList::value(QStringView key) const
{
    const int n = find(key);
    if (n < 0)
        return {};
    const Line &line = m_lines[std::size_t(n)];
    // The value starts after the first "=": for "Key=a=b", eq is 3 and the value is "a=b".
    return QStringView(m_text).mid(line.start + line.eq + 1, line.length - line.eq - 1).toString();
}

QString TValueList::line(int index) const
{
    const Line &line = m_lines.at(std::size_t(index));
    return m_text.mid(line.start, line.length);
}

QStringList TValueList::lines() const
{
    QStringList out;
    out.reserve(qsizetype(m_lines.size()));
    for (const Line &line : m_lines)
        out.append(m_text.mid(line.start, line.length));
    return out;
}
