// A name=value list as the agenda server publishes it (the SDA list and the
// phone list): lines kept in order, looked up by name without regard to ASCII
// letter case, first line wins, through an index.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

class TValueList final {
public:
    // Replace the content with the lines of a file body: lines end with CR LF,
    // LF or CR; UTF-8 when valid, otherwise Windows-1252.
    void setContent(const QByteArray &body);
    // Returns false (content unchanged) when the file cannot be read.
    bool loadFromFile(const QString &path);
    void clear();

    // The value of the first line whose name (text before the first "=")
    // equals key, letter case ignored; empty when none.
    QString value(const QString &key) const;

    int count() const { return int(m_lines.size()); }
    const QStringList &lines() const { return m_lines; }

private:
    QStringList m_lines;
    QHash<QString, int> m_index; // folded name -> first line
};
