// The SDA list and the phone list of the agenda server: their addresses,
// their files, and downloading and loading them.
#pragma once

#include "agenda/valuelist.h"

#include <QString>

namespace agenda
{

enum class NameList { Sda, Phone };

// "sda.ini" / "tel.ini"
QString listFileName(NameList list);
// serverAddress as typed + "/cgi-bin/synchro/iccc.pl" / "/cgi-bin/synchro/iccctel.pl"
QString listUrl(const QString &serverAddress, NameList list);

// A refresh sends nothing while the address is empty or exactly "http://"
// (the state of a fresh installation; letter case counts).
bool refreshAllowed(const QString &serverAddress);

// Downloads one list into folder/<file>. The file is replaced only when the
// GET succeeds. Raises http::EHttpError with the client's reason text.
void downloadList(const QString &serverAddress, NameList list, const QString &folder);

// How long a download may go without receiving anything (30 s).
int listTimeoutMs();
void setListTimeoutMs(int ms);

enum class LoadResult { Missing, Loaded, Unreadable };
// Replaces the content of target with the file's lines when the file exists
// and can be read; otherwise target stays as it was.
LoadResult loadListFile(TValueList &target, const QString &path);

} // namespace agenda
