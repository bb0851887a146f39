// The settings-file reader on arbitrary bytes: it must not crash or hang, an
// unchanged file must serialise back byte for byte, and a value written must
// read back as written, also after the file is parsed again.
#include "ini/inidocument.h"
#include "ini/inifile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    ini::IniDocument doc = ini::IniDocument::parse(bytes);
    if (doc.serialize() != bytes)
        std::abort();

    const QStringList sections = doc.sections();
    for (const QString &section : sections.mid(0, 4)) {
        for (const auto &entry : doc.entries(section)) {
            const auto value = doc.value(section, entry.first);
            if (!value || value->size() > ini::kMaxValueLength)
                std::abort();
            (void)ini::IniFile::toInteger(*value);
        }
    }

    const QString section = sections.isEmpty() ? QStringLiteral("Form1") : sections.front();
    const QString value = QStringLiteral("Acc\u00e8s \u0142");
    if (doc.setValue(section, QStringLiteral("Check_0"), value)) {
        if (doc.value(section, QStringLiteral("check_0")) != value)
            std::abort();
        const ini::IniDocument again = ini::IniDocument::parse(doc.serialize());
        if (again.value(section, QStringLiteral("CHECK_0")) != value)
            std::abort();
    }
    doc.replaceSection(QStringLiteral("Form1Liste"), { { QStringLiteral("L0"), QStringLiteral("a") } });
    doc.removeSection(section);
    doc.removeKey(QStringLiteral("MainForm"), QStringLiteral("reconn_1"));
    (void)doc.serialize();
    return 0;
}
