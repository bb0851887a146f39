#include "pageaddress.h"

#include <QByteArray>

namespace agenda
{

namespace
{
QString queryValue(const QString &text)
{
    // Only the unreserved characters of RFC 3986 are left as they are.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}
} // namespace

QString pageAddress(const QString &serverAddress, const QString &calledNumber, const QString &callerNumber)
{
    return serverAddress + QStringLiteral("/cgi-bin/agenda/frame.pl?sda=") + queryValue(calledNumber)
        + QStringLiteral("&number=") + queryValue(callerNumber);
}

} // namespace agenda
