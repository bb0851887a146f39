// Loading a name=value list and looking names up in it. The first byte picks
// how many of the input's own names are looked up again in other letter
// cases; every answer is checked against a plain scan of the lines.
#include "agenda/valuelist.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

namespace
{

QString scan(const QStringList &lines, QStringView key)
{
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QStringView name = QStringView(line).left(eq);
        if (name.size() != key.size())
            continue;
        bool same = true;
        for (qsizetype i = 0; i < name.size() && same; ++i) {
            char16_t a = name[i].unicode(), b = key[i].unicode();
            if (a >= u'A' && a <= u'Z')
                a = char16_t(a + 32);
            if (b >= u'A' && b <= u'Z')
                b = char16_t(b + 32);
            same = a == b;
        }
        if (same)
            return line.mid(eq + 1);
    }
    return {};
}

void check(const TValueList &list, const QStringList &lines, QStringView key)
{
    if (list.value(key) != scan(lines, key))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned probes = data[0];
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    TValueList list;
    list.setContent(body);
    const QStringList lines = list.lines();
    if (lines.size() != list.count())
        std::abort();

    // Every line's own name, as written and with its letter case flipped.
    unsigned done = 0;
    for (const QString &line : lines) {
        if (done++ > probes)
            break;
        const QString name = line.section(QLatin1Char('='), 0, 0);
        check(list, lines, name);
        QString flipped = name;
        for (QChar &c : flipped)
            c = c.isLower() ? c.toUpper() : c.toLower();
        check(list, lines, flipped);
    }
    // And the input's text itself as a key.
    check(list, lines, QString::fromLatin1(body.left(32)));
    return 0;
}
