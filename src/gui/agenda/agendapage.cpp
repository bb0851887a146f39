// The wide button of a call row: the caller's page on the agenda server.
#include "agenda/pageaddress.h"
#include "agenda/pageopener.h"
#include "app/mainform.h"
#include "config/form1.h"
#include "telephony/calldisplay.h"

#include <QLineEdit>
#include <exception>

void TFrameCallDisplay::Action_agendaExecute()
{
    if (!Call)
        return;
    try {
        const QString address = agenda::pageAddress(
            m_form1->adresse_q4->text(), Call->CalledID().Number, Call->CallerID().Number);
        agenda::openPage(address);
    } catch (const std::exception &e) {
        m_mainForm->AddLogFmt(
            QStringLiteral("Agenda page failed! %s"), { QString::fromUtf8(e.what()) }, QLatin1Char('I'));
    }
}
