// A settings file read and written with the rules of the Windows
// private-profile functions (see IniDocument). The object holds only the
// path: every read goes to the file, and every write rewrites the file at
// once, atomically (a temporary file beside it, then a rename), so a write
// that cannot complete (read-only file or folder, full disk) leaves the
// previous file as it was and returns false. A missing file reads as empty
// and is created by the first write.
#pragma once

#include "ini/inidocument.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ini
{

class IniFile final
{
public:
    explicit IniFile(QString path)
        : m_path(std::move(path))
    {
    }

    const QString &fileName() const { return m_path; }

    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    // Decimal, or hexadecimal after "0x"/"0X"; anything else gives the default.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // A whole number other than 0 is true; anything else gives the default.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;
    QStringList readSection(const QString &section) const; // its keys
    Entries readSectionValues(const QString &section) const;
    QStringList readSections() const;
    // A section exists when it holds at least one key.
    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;

    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value); // "1" / "0"
    bool deleteKey(const QString &section, const QString &key);
    bool eraseSection(const QString &section);
    // Writes several keys of one section in one write (other keys stay).
    bool writeStrings(const QString &section, const Entries &entries);
    // Erases the section and writes it anew with these entries, in one write.
    bool replaceSection(const QString &section, const Entries &entries);

    static std::optional<int> toInteger(const QString &text);

private:
    IniDocument load() const;
    template <typename Edit> bool update(Edit edit);

    QString m_path;
};

} // namespace ini
