/*
 * Parses a settings file into a list of lines, each keeping its raw bytes, its line end and its
 * decoded text, and answers reads and edits by scanning that list. Lookups go through findSection,
 * which takes the first header whose name matches and extends the span up to the next header line,
 * and then findKey, which scans that span for the first matching key line. serialize joins raw
 * bytes and line ends, so lines an edit did not touch come back byte for byte. The encoding is
 * chosen once when parsing and turns to UTF-8 when an edit brings text the code page cannot hold,
 * which re-encodes every line.
 */
#include "ini/inidocument.h"

#include <algorithm>

namespace ini
{

namespace
{

bool isBlank(QChar c)
{
    // Only space and tab count as blanks; a carriage return never reaches here because parse
    // strips it into the line end.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

bool validSection(const QString &section)
{
    // A blank-only name is refused, and ']' would end the header early, so "[a]b]" could not be
    // read back as "a]b".
    return !trimBlanks(section).isEmpty() && !hasLineBreak(section) && !section.contains(QLatin1Char(']'));
}

bool validKey(const QString &key)
{
    // An '=' in a key would move the split point, so "a=b" written as a key would read back as key
    // "a".
    return !trimBlanks(key).isEmpty() && !hasLineBreak(key) && !key.contains(QLatin1Char('='));
}

QString oneLine(QString value)
{
    // Each CR and each LF becomes one blank, so "a\r\nb" is stored as "a  b", with two blanks.
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value;
}

QString readValue(QStringView raw)
{
    QStringView value = trimBlanks(raw);
    // Quotes are stripped only when the same kind of quote opens and closes the value: 'abc' reads
    // as abc, while "abc' and a lone " are kept as they are.
    if (value.size() >= 2 && value.front() == value.back()
        && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')))
        value = value.sliced(1, value.size() - 2);
    if (value.size() > kMaxValueLength) {
        value.truncate(kMaxValueLength);
        // Cutting at 2047 may split a surrogate pair; dropping the orphaned high half leaves 2046
        // characters and no broken character.
        if (value.back().isHighSurrogate())
            value.chop(1);
    }
    return value.toString();
}

} // namespace

bool isSectionLine(const QString &text, QString *name)
{
    // Leading blanks are allowed before '[', and a line that starts with '[' counts as a header
    // even when it has no ']'.
    const QStringView line = trimBlanks(text);
    if (!line.startsWith(QLatin1Char('[')))
        return false;
    if (name) {
        QStringView inner = line.sliced(1);
        // The name runs up to the first ']' or to the end of the line and is trimmed, so "[ Main ]
        // x" gives "Main".
        const qsizetype close = inner.indexOf(QLatin1Char(']'));
        if (close >= 0)
            inner.truncate(close);
        *name = trimBlanks(inner).toString();
    }
    return true;
}

bool splitKeyLine(const QString &text, QString *key, QString *value)
{
    // The first '=' splits the line, so in "a=b=c" the key is "a" and the value is "b=c".
    const qsizetype equal = text.indexOf(QLatin1Char('='));
    if (equal < 0)
        return false;
    const QStringView name = trimBlanks(QStringView(text).first(equal));
    // A line such as "=x" has no name and is not taken as a key line.
    if (name.isEmpty())
        return false;
    if (key)
        *key = name.toString();
    if (value)
        *value = readValue(QStringView(text).sliced(equal + 1));
    return true;
}

IniDocument IniDocument::parse(const QByteArray &bytes)
{
    IniDocument doc;
    QByteArray body = bytes;
    // The UTF-8 byte order mark is remembered and removed, so the encoding test and the lines
    // never see it and serialize can put it back.
    if (body.startsWith("\xEF\xBB\xBF")) {
        doc.m_bom = true;
        body.remove(0, 3);
    }
    // The whole body is tested once, so a single byte sequence that is not valid UTF-8 makes the
    // entire file Windows-1252.
    doc.m_encoding = isValidUtf8(body) ? Encoding::Utf8 : Encoding::Windows1252;
    qsizetype start = 0;
    bool newLineSeen = false;
    while (start < body.size()) {
        qsizetype lf = body.indexOf('\n', start);
        Line line;
        if (lf < 0) {
            line.raw = body.mid(start);
            start = body.size();
        } else {
            qsizetype contentEnd = lf;
            // A CR just before the LF belongs to the line end: "a\r\nb" gives raw "a" with end
            // "\r\n", then raw "b" with an empty end.
            if (contentEnd > start && body[contentEnd - 1] == '\r')
                --contentEnd;
            line.raw = body.mid(start, contentEnd - start);
            line.end = body.mid(contentEnd, lf + 1 - contentEnd);
            // New lines take the first line end of the file; a file without any LF keeps the
            // default "\n".
            if (!newLineSeen) {
                doc.m_newLine = line.end;
                newLineSeen = true;
            }
            // When the body ends with "\n", start reaches the size and the loop stops, so no empty
            // line is added and serialize gives back the same bytes.
            start = lf + 1;
        }
        line.text = decode(line.raw, doc.m_encoding);
        doc.m_lines.append(std::move(line));
    }
    return doc;
}

QByteArray IniDocument::serialize() const
{
    QByteArray bytes;
    if (m_bom)
        bytes.append("\xEF\xBB\xBF");
    for (const Line &line : m_lines) {
        bytes.append(line.raw);
        bytes.append(line.end);
    }
    return bytes;
}

std::optional<IniDocument::Span> IniDocument::findSection(const QString &section) const
{
    QString name;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (!isSectionLine(m_lines[i].text, &name) || !sameName(name, section))
            continue;
        Span span { i, i + 1 };
        // The span stops at the next header line of any name, so a later section with the same
        // name is never searched.
        while (span.end < m_lines.size() && !isSectionLine(m_lines[span.end].text))
            ++span.end;
        return span;
    }
    return std::nullopt;
}

qsizetype IniDocument::findKey(const Span &span, const QString &key) const
{
    QString name;
    // The search starts after the header, and the first matching key wins even when the key
    // appears again further down.
    for (qsizetype i = span.header + 1; i < span.end; ++i) {
        if (splitKeyLine(m_lines[i].text, &name) && sameName(name, key))
            return i;
    }
    return -1;
}

std::optional<QString> IniDocument::value(const QString &section, const QString &key) const
{
    const auto span = findSection(section);
    if (!span)
        return std::nullopt;
    const qsizetype at = findKey(*span, key);
    if (at < 0)
        return std::nullopt;
    QString text;
    // The key line is parsed a second time here to get the trimmed, unquoted and cut value.
    splitKeyLine(m_lines[at].text, nullptr, &text);
    return text;
}

QStringList IniDocument::sections() const
{
    QStringList names;
    QString name;
    for (const Line &line : m_lines) {
        if (isSectionLine(line.text, &name))
            names.append(name);
    }
    return names;
}

QStringList IniDocument::keys(const QString &section) const
{
    QStringList names;
    for (const auto &entry : entries(section))
        names.append(entry.first);
    return names;
}

Entries IniDocument::entries(const QString &section) const
{
    Entries result;
    const auto span = findSection(section);
    if (!span)
        return result;
    QString key;
    QString text;
    for (qsizetype i = span->header + 1; i < span->end; ++i) {
        if (!splitKeyLine(m_lines[i].text, &key, &text))
            continue;
        // Names are compared ignoring case, so for "A=1" followed by "a=2" only ("A", "1") is
        // kept.
        const bool seen = std::any_of(
            result.cbegin(), result.cend(), [&](const auto &entry) { return sameName(entry.first, key); });
        if (!seen)
            result.append({ key, text });
    }
    return result;
}

IniDocument::Line IniDocument::makeLine(const QString &text) const
{
    // The text is encoded with the current encoding, and a new line takes the file's line end.
    return Line { encode(text, m_encoding), m_newLine, text };
}

// A character the file's code page cannot hold would be lost: the file then
// turns to UTF-8 as a whole (its other characters are kept).
void IniDocument::ensureEncodable(const QString &text)
{
    if (encodable(text, m_encoding))
        return;
    m_encoding = Encoding::Utf8;
    // Every line is re-encoded from its decoded text, so lines read as Windows-1252 get new UTF-8
    // bytes; the byte order mark flag is left as it is.
    for (Line &line : m_lines)
        line.raw = encode(line.text, m_encoding);
}

void IniDocument::appendLine(const QString &text)
{
    // When the file did not end with a line break, the last line gets one first, so the new line
    // starts on its own line.
    if (!m_lines.isEmpty() && m_lines.back().end.isEmpty())
        m_lines.back().end = m_newLine;
    m_lines.append(makeLine(text));
}

void IniDocument::insertLine(qsizetype at, const QString &text)
{
    // Inserting at the very end goes through appendLine, so the missing line end of the last line
    // is handled.
    if (at == m_lines.size()) {
        appendLine(text);
        return;
    }
    m_lines.insert(at, makeLine(text));
}

bool IniDocument::setValue(const QString &section, const QString &key, const QString &value)
{
    if (!validSection(section) || !validKey(key))
        return false;
    const QString text = oneLine(value);
    // The encoding switch must happen before makeLine, so that the new bytes and the old lines
    // share one encoding.
    ensureEncodable(section + key + text);
    const auto span = findSection(section);
    if (!span) {
        appendLine(QLatin1Char('[') + section + QLatin1Char(']'));
        appendLine(key + QLatin1Char('=') + text);
        return true;
    }
    const qsizetype at = findKey(*span, key);
    if (at >= 0) {
        QString existing;
        QString current;
        // The key keeps its spelling as found, for instance "Name" when "name" is set, and the
        // line keeps its own line end.
        splitKeyLine(m_lines[at].text, &existing, &current);
        // The comparison uses the value as read, so a line like k = "x" set to x keeps its quotes
        // and blanks.
        if (current == text)
            return true; // the line stays as it was written
        const QByteArray end = m_lines[at].end;
        m_lines[at] = makeLine(existing + QLatin1Char('=') + text);
        m_lines[at].end = end;
        return true;
    }
    // After the section's last line that is not blank.
    qsizetype insertAt = span->end;
    // Moves back over trailing blank lines: with header 0, "a=1" at 1, "" at 2 and end 3, the new
    // key goes to 2 and the blank separator stays after it.
    while (insertAt > span->header + 1 && trimBlanks(m_lines[insertAt - 1].text).isEmpty())
        --insertAt;
    insertLine(insertAt, key + QLatin1Char('=') + text);
    return true;
}

bool IniDocument::removeKey(const QString &section, const QString &key)
{
    if (!validSection(section) || !validKey(key))
        return false;
    const auto span = findSection(section);
    // A section that is not there means there is nothing to remove, and that counts as success.
    if (!span)
        return true;
    const qsizetype at = findKey(*span, key);
    if (at >= 0)
        m_lines.removeAt(at);
    return true;
}

bool IniDocument::removeSection(const QString &section)
{
    if (!validSection(section))
        return false;
    // Only the first matching section is removed, from its header up to the next header.
    if (const auto span = findSection(section))
        m_lines.remove(span->header, span->end - span->header);
    return true;
}

bool IniDocument::replaceSection(const QString &section, const Entries &entries)
{
    if (!validSection(section))
        return false;
    // Every key is checked before anything is changed, so a single bad key leaves the document
    // untouched.
    for (const auto &entry : entries) {
        if (!validKey(entry.first))
            return false;
    }
    removeSection(section);
    // With no entries, replacing a section is the same as removing it; no empty header is written.
    if (entries.isEmpty())
        return true;
    ensureEncodable(section);
    appendLine(QLatin1Char('[') + section + QLatin1Char(']'));
    for (const auto &entry : entries) {
        const QString line = entry.first + QLatin1Char('=') + oneLine(entry.second);
        ensureEncodable(line);
        appendLine(line);
    }
    return true;
}

} // namespace ini
