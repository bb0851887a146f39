/*
 * Reads and writes a settings file through IniDocument, loading and parsing the whole file again
 * for every call. Reads call load and ask the parsed document. Writes go through update, which
 * refuses a read-only file, loads the file, applies one edit to the document, and writes the
 * result through a QSaveFile only when the bytes changed or the file does not exist yet. toInteger
 * turns stored text into numbers for the integer and boolean reads.
 */
#include "ini/inifile.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <algorithm>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

// The threshold is warnings, so the qCDebug lines below only show when this category is turned on.
Q_LOGGING_CATEGORY(lcIni, "ringlet.ini", QtWarningMsg)

namespace ini
{

namespace
{

// A file without any write permission bit is read-only, also for root (who
// would otherwise replace it), as the read-only attribute is on Windows.
bool readOnlyFile(const QString &path)
{
    struct stat info {
    };
    const QByteArray native = QFile::encodeName(path);
    // When stat fails, for instance because the file is missing, the file does not count as
    // read-only, so the write can go on and create it.
    if (::stat(native.constData(), &info) != 0)
        return false;
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(native.constData(), W_OK) != 0;
}

} // namespace

IniDocument IniFile::load() const
{
    QFile file(m_path);
    // A file that cannot be opened reads the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return IniDocument::parse({});
    return IniDocument::parse(file.readAll());
}

template <typename Edit> bool IniFile::update(Edit edit)
{
    const bool exists = QFile::exists(m_path);
    if (exists && readOnlyFile(m_path)) {
        qCDebug(lcIni) << "read-only, not written:" << m_path;
        return false;
    }
    // The before and after bytes are compared so that an edit that changes nothing does not
    // rewrite the file.
    IniDocument doc = load();
    const QByteArray before = doc.serialize();
    if (!edit(doc))
        return false;
    const QByteArray after = doc.serialize();
    // A missing file is always written, so even an edit that changes nothing creates it.
    if (exists && after == before)
        return true;
    // Unbuffered, so that a short write (full disk) shows in write()'s result:
    // a buffered QSaveFile would commit the truncated file.
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qCDebug(lcIni) << "cannot write" << m_path << out.errorString();
        return false;
    }
    // fsync puts the data on disk before commit renames the file into place; cancelWriting removes
    // the temporary file and leaves the old file as it was.
    if (out.write(after) != after.size() || ::fsync(out.handle()) != 0) {
        out.cancelWriting();
        qCDebug(lcIni) << "cannot write" << m_path << out.errorString();
        return false;
    }
    if (!out.commit()) {
        qCDebug(lcIni) << "cannot write" << m_path << out.errorString();
        return false;
    }
    return true;
}

std::optional<int> IniFile::toInteger(const QString &text)
{
    QStringView digits(text);
    int base = 10;
    // The prefix needs at least one digit after it; "0x" alone goes to the decimal parse, which
    // fails.
    if (digits.size() > 2 && digits[0] == QLatin1Char('0')
        && (digits[1] == QLatin1Char('x') || digits[1] == QLatin1Char('X'))) {
        digits = digits.sliced(2);
        base = 16;
    }
    // Blanks at either end are refused here, so " 5" gives the default rather than 5.
    if (digits.isEmpty() || digits.front().isSpace() || digits.back().isSpace())
        return std::nullopt;
    bool ok = false;
    if (base == 16) {
        if (digits.front() == QLatin1Char('+') || digits.front() == QLatin1Char('-'))
            return std::nullopt;
        // Eight hexadecimal digits are a 32-bit pattern: 0xFFFFFFFF is -1.
        const qulonglong pattern = digits.toULongLong(&ok, 16);
        // Anything larger than 32 bits is refused: 0xFFFFFFFF gives -1, while 0x100000000 gives
        // nullopt.
        if (!ok || pattern > std::numeric_limits<quint32>::max())
            return std::nullopt;
        return int(quint32(pattern));
    }
    const int value = digits.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const auto value = load().value(section, key);
    if (!value)
        return defaultValue.left(kMaxValueLength);
    return *value;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    // A missing key reads as an empty string, which toInteger refuses, so the default comes back.
    return toInteger(readString(section, key, QString())).value_or(defaultValue);
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    // "2" and "-1" read as true and "0" as false; text that is not a number gives the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

QStringList IniFile::readSection(const QString &section) const
{
    return load().keys(section);
}

Entries IniFile::readSectionValues(const QString &section) const
{
    return load().entries(section);
}

QStringList IniFile::readSections() const
{
    return load().sections();
}

bool IniFile::sectionExists(const QString &section) const
{
    // A section made only of a header, with no key lines, counts as missing.
    return !readSection(section).isEmpty();
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return readSection(section).contains(key, Qt::CaseInsensitive);
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    return update([&](IniDocument &doc) { return doc.setValue(section, key, value); });
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::deleteKey(const QString &section, const QString &key)
{
    return update([&](IniDocument &doc) { return doc.removeKey(section, key); });
}

bool IniFile::eraseSection(const QString &section)
{
    return update([&](IniDocument &doc) { return doc.removeSection(section); });
}

bool IniFile::writeStrings(const QString &section, const Entries &entries)
{
    return update([&](IniDocument &doc) {
        // all_of stops at the first name setValue refuses, and update then writes nothing, so keys
        // set before it never reach the file.
        return std::all_of(entries.cbegin(), entries.cend(),
            [&](const auto &entry) { return doc.setValue(section, entry.first, entry.second); });
    });
}

bool IniFile::replaceSection(const QString &section, const Entries &entries)
{
    return update([&](IniDocument &doc) { return doc.replaceSection(section, entries); });
}

} // namespace ini
