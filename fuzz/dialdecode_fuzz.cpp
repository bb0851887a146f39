// Fuzz target for the decoding of dial requests. The first byte chooses the
// prefix settings, the rest is the request text (UTF-8, invalid bytes
// replaced as a received text would be).
#include "dialing/dialdecode.h"

#include <cstdint>
#include <cstdlib>

namespace
{
void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool hasNoSeparatorOrGrouping(const QString &text)
{
    return !text.contains(QLatin1Char('|')) && !text.contains(QLatin1Char(' '))
        && !text.contains(QLatin1Char('.'));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    dialing::DialPrefixSettings settings;
    settings.addOutsidePrefix = flags & 1;
    settings.outsidePrefix = QStringLiteral("0");
    settings.hideCallerId = flags & 2;
    settings.hidingCode = QStringLiteral("3651");

    const auto decoded = dialing::decodeDialRequest(text, 7, settings);
    if (decoded) {
        QString prefix = settings.addOutsidePrefix ? settings.outsidePrefix : QString();
        if (decoded->patient && settings.hideCallerId)
            prefix += settings.hidingCode;
        check(decoded->number.startsWith(prefix));
        check(hasNoSeparatorOrGrouping(decoded->number.mid(prefix.size())));
        check(hasNoSeparatorOrGrouping(decoded->businessCode));
    }

    // The field splitter on its own, with a separator and an index taken
    // from the input.
    const QChar separator = text.isEmpty() ? QLatin1Char('|') : text.front();
    const int index = int(flags >> 2) - 4;
    const QString field = dialing::ExtractField(text, separator, index);
    check(!field.contains(separator));
    check(field.size() <= text.size());
    return 0;
}
