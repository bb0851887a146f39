#include "dialrequest.h"

#include "app/mainform.h"
#include "dialinglog.h"
#include "dialsettings.h"

#include <QCoreApplication>

void DecodeDialRequest(TMainForm &mainForm, const QString &text)
{
    const auto request = dialing::decodeDialRequest(
        text, UrlPrefix.size(), dialing::readDialPrefixSettings(mainForm.form1()));
    if (!request) {
        qCInfo(lcDialing) << "dial request with nothing to dial dropped:" << text;
        return;
    }
    // Let what is waiting (a repaint after the window came to the front)
    // run once before the question is asked.
    QCoreApplication::processEvents();
    mainForm.makecall(request->businessCode, request->number);
}
