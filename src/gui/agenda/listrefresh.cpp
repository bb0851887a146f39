// "Rafraichir SDA": download the SDA list and the phone list from the agenda
// server, then load both files into the configuration window's lists.
#include "agenda/listdownload.h"
#include "app/prompts.h"
#include "config/form1.h"
#include "config/svgeditini.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>

namespace
{

// The lists live where the settings file lives.
QString listFolder()
{
    return QFileInfo(TSvgEditIni::settingsFilePath()).absolutePath();
}

// Returns false when the window went away during the message box.
bool loadList(TForm1 *form, TValueList &list, agenda::NameList which)
{
    const QString name = agenda::listFileName(which);
    const QString path = listFolder() + QLatin1Char('/') + name;
    if (agenda::loadListFile(list, path) != agenda::LoadResult::Unreadable)
        return true;
    QPointer<TForm1> guard(form);
    prompts::showMessage(form, QStringLiteral("Erreur de création de fichier ") + name);
    return !guard.isNull();
}

} // namespace

// A failed download raises http::EHttpError, which ends the refresh and goes
// on to the application-wide handler. Every download waits with the event
// loop running, so this window may be gone when one returns.
void TForm1::Button2Click()
{
    if (!agenda::refreshAllowed(adresse_q4->text()))
        return;
    QPointer<TForm1> guard(this);
    Button3Click();
    if (!guard)
        return;
    Button4Click();
    if (!guard)
        return;
    if (!loadList(this, ValueListEditor1, agenda::NameList::Sda))
        return;
    loadList(this, ValueListEditor2, agenda::NameList::Phone);
}

void TForm1::Button3Click()
{
    agenda::downloadList(adresse_q4->text(), agenda::NameList::Sda, listFolder());
}

void TForm1::Button4Click()
{
    agenda::downloadList(adresse_q4->text(), agenda::NameList::Phone, listFolder());
}
