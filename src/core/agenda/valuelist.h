// A name=value list as the agenda server publishes it (the SDA list and the
// phone list): lines kept in order, looked up by name without regard to ASCII
// letter case, first line wins, through an index.
//
// The whole text is kept as one string; lines are (offset, length) pairs into
// it and the index is an open-addressing table of line numbers, so loading a
// list makes no allocation per line and a lookup allocates only its result.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <vector>

class TValueList final
{
public:
    // Replace the content with the lines of a file body: lines end with CR LF,
    // LF or CR; UTF-8 when valid, otherwise Windows-1252.
    void setContent(const QByteArray &body);
    // Returns false (content unchanged) when the file cannot be read.
    bool loadFromFile(const QString &path);
    void clear();

    // The value of the first line whose name (text before the first "=")
    // equals key, letter case ignored; empty when none. A line without "="
    // has no name and never matches.
    QString value(QStringView key) const;
    QString value(const QString &key) const { return value(QStringView(key)); }
    // Whether some line has that name (same comparison as value()).
    bool contains(QStringView key) const { return find(key) >= 0; }

    int count() const { return int(m_lines.size()); }
    QString line(int index) const;
    QStringList lines() const;

    // Decodes a file body the way setContent() does.
    static QString decode(const QByteArray &body);

private:
    struct Line {
        qsizetype start;
        int length;
        int eq; // position of the first "=" within the line, -1 when none
    };
    struct Slot {
        std::uint32_t hash;
        std::int32_t line; // -1: empty
    };

    void build();
    int find(QStringView key) const;
    QStringView nameOf(const Line &line) const { return QStringView(m_text).mid(line.start, line.eq); }

    QString m_text;
    std::vector<Line> m_lines;
    std::vector<Slot> m_slots; // size is a power of two, or empty
};
