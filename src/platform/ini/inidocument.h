// One settings file held in memory, with the rules of the Windows
// private-profile functions: section and key names compared without regard to
// letter case, the first matching section and key win, keys and values
// trimmed of blanks, a value enclosed in quotes read without them, no inline
// comments, values read back cut at 2047 characters. Lines that are not
// changed are written back exactly as they were read (bytes and line ends).
#pragma once

#include "ini/textcodec.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace ini
{

// The longest value a read gives back, in characters.
inline constexpr int kMaxValueLength = 2047;

using Entries = QList<QPair<QString, QString>>;

class IniDocument final
{
public:
    static IniDocument parse(const QByteArray &bytes);
    QByteArray serialize() const;

    Encoding encoding() const { return m_encoding; }

    // The value of key in section, trimmed, unquoted and cut; nullopt when absent.
    std::optional<QString> value(const QString &section, const QString &key) const;
    // Names of all sections, in file order (duplicates included).
    QStringList sections() const;
    // Keys of the first matching section, in file order.
    QStringList keys(const QString &section) const;
    // Keys and values of the first matching section (first of each key kept).
    Entries entries(const QString &section) const;

    // Edits return false (document unchanged) when a name is empty or cannot
    // be written as a name: a section name holding ']' or a line break, a key
    // holding '=' or a line break. A line break in a value becomes a blank.
    bool setValue(const QString &section, const QString &key, const QString &value);
    bool removeKey(const QString &section, const QString &key);
    // Removes the first matching section with its lines.
    bool removeSection(const QString &section);
    // Removes the section, then writes it anew at the end with these entries.
    bool replaceSection(const QString &section, const Entries &entries);

private:
    struct Line {
        QByteArray raw; // bytes as in the file, without the line end
        QByteArray end; // "\r\n", "\n" or empty (last line)
        QString text; // decoded
    };
    struct Span {
        qsizetype header = -1; // index of the header line
        qsizetype end = 0; // one past the last line of the section
    };

    std::optional<Span> findSection(const QString &section) const;
    qsizetype findKey(const Span &span, const QString &key) const;
    Line makeLine(const QString &text) const;
    void appendLine(const QString &text);
    void insertLine(qsizetype at, const QString &text);
    void ensureEncodable(const QString &text);

    QList<Line> m_lines;
    Encoding m_encoding = Encoding::Utf8;
    bool m_bom = false;
    QByteArray m_newLine = "\n"; // line end for new lines: the file's first one
};

// Helpers shared with the file class.
bool isSectionLine(const QString &text, QString *name = nullptr);
bool splitKeyLine(const QString &text, QString *key, QString *value = nullptr);

} // namespace ini
