#include "pageopener.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QProcess>
#include <QUrl>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcAgendaPage, "ringlet.agenda.page")

namespace agenda
{

namespace
{

// The desktop's handler; where the platform has none (the offscreen one, for
// instance), xdg-open is started directly, which falls back on $BROWSER
// without a display.
void desktopOpener(const QString &address)
{
    const QUrl url(address);
    if (!url.isValid())
        throw std::runtime_error(
            QStringLiteral("invalid address %1: %2").arg(address, url.errorString()).toStdString());
    if (QDesktopServices::openUrl(url))
        return;
    qCDebug(lcAgendaPage) << "no desktop URL handler; starting xdg-open";
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), { url.toString(QUrl::FullyEncoded) }))
        throw std::runtime_error(QStringLiteral("cannot open %1").arg(address).toStdString());
}

PageOpener &current()
{
    static PageOpener opener = desktopOpener;
    return opener;
}

} // namespace

void openPage(const QString &address)
{
    current()(address);
}

PageOpener setPageOpener(PageOpener opener)
{
    PageOpener previous = current();
    current() = opener ? std::move(opener) : PageOpener(desktopOpener);
    return previous;
}

} // namespace agenda
