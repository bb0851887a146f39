/*
 * Builds the addresses and file names of the two agenda lists, downloads one list into a folder
 * through the HTTP client, and loads a downloaded file into a TValueList. The download timeout is
 * one process-wide value, read by each new request and by the getter and changed by the setter.
 */
#include "listdownload.h"

#include "http/httpget.h"

#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAgenda, "ringlet.agenda")

namespace agenda
{

namespace
{
int &timeoutMs()
{
    // A function-local static is shared by listTimeoutMs(), setListTimeoutMs() and downloadList(),
    // so a change applies only to requests built after it.
    static int ms = 30000;
    return ms;
}
} // namespace

QString listFileName(NameList list)
{
    return list == NameList::Sda ? QStringLiteral("sda.ini") : QStringLiteral("tel.ini");
}

QString listUrl(const QString &serverAddress, NameList list)
{
    return serverAddress
        + (list == NameList::Sda ? QStringLiteral("/cgi-bin/synchro/iccc.pl")
                                 : QStringLiteral("/cgi-bin/synchro/iccctel.pl"));
}

bool refreshAllowed(const QString &serverAddress)
{
    return !serverAddress.isEmpty() && serverAddress != QLatin1String("http://");
}

void downloadList(const QString &serverAddress, NameList list, const QString &folder)
{
    http::GetRequest request;
    request.url = listUrl(serverAddress, list);
    request.userAgent = "Mozilla/3.0 (compatible)";
    request.accept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
    request.timeoutMs = timeoutMs();
    const QString target = folder + QLatin1Char('/') + listFileName(list);
    qCDebug(lcAgenda) << "GET" << request.url << "->" << target;
    http::getToFile(request, target);
}

int listTimeoutMs()
{
    return timeoutMs();
}

void setListTimeoutMs(int ms)
{
    timeoutMs() = ms;
}

LoadResult loadListFile(TValueList &target, const QString &path)
{
    // Tested first so an absent file reports Missing rather than Unreadable; in both failure cases
    // target keeps its content.
    if (!QFileInfo::exists(path))
        return LoadResult::Missing;
    if (!target.loadFromFile(path)) {
        qCWarning(lcAgenda) << "cannot read" << path;
        return LoadResult::Unreadable;
    }
    return LoadResult::Loaded;
}

} // namespace agenda
