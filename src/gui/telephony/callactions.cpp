// The buttons of a call row: each sends one request for the row's call and
// reports the outcome in the activity log.
//
// A request waits for its reply while the event loop runs: the row can be
// removed (and its call freed) meanwhile. Each handler keeps what it needs
// in guarded locals and never touches the row once it is gone.
#include "app/mainform.h"
#include "app/prompts.h"
#include "calldisplay.h"
#include "config/form1.h"

#include <QAction>
#include <QCheckBox>
#include <QToolButton>

namespace
{

QString failureText(const std::exception &e)
{
    if (const auto *tapiError = dynamic_cast<const tapi::ETapiError *>(&e))
        return tapiError->message();
    return QString::fromLocal8Bit(e.what());
}

int lastRequestId(const QPointer<TMainForm> &mainForm)
{
    return mainForm ? mainForm->TapiLine1->LastRequestID() : 0;
}

void log(const QPointer<TMainForm> &mainForm, const QString &format, const QVariant &arg)
{
    if (mainForm)
        mainForm->AddLogFmt(format, { arg }, QLatin1Char('I'));
}

} // namespace

void TFrameCallDisplay::DoAnswer()
{
    if (!Call)
        return;
    QPointer<TFrameCallDisplay> self(this);
    QPointer<TMainForm> mainForm(m_mainForm);
    QPointer<tapi::TTapiCall> call = Call;
    try {
        call->Answer();
        log(mainForm, QStringLiteral("Answer started (RequestID=x%x)"), lastRequestId(mainForm));
    } catch (const std::exception &e) {
        log(mainForm, QStringLiteral("Answer failed! %s"), failureText(e));
    }
    if (!self || isRemoved())
        return;
    // Automatic opening of the agenda page, successful answer or not.
    TForm1 *settings = form1();
    if (!settings || !settings->acces_auto->isChecked())
        return;
    if (settings->Check_ercisson->isChecked()) {
        const QString called = Call ? Call->CalledID().Number : QString();
        if (settings->ValueListEditor1.value(called).isEmpty())
            return;
    }
    SpeedButton4->click();
}

void TFrameCallDisplay::DoDrop()
{
    if (!Call)
        return;
    QPointer<TMainForm> mainForm(m_mainForm);
    QPointer<tapi::TTapiCall> call = Call;
    try {
        call->SetOwner();
        if (!call)
            return; // gone while waiting: nothing left to hang up
        call->Drop();
        log(mainForm, QStringLiteral("Drop started (RequestID=x%x)"), lastRequestId(mainForm));
    } catch (const std::exception &e) {
        log(mainForm, QStringLiteral("Drop failed! %s"), failureText(e));
    }
}

// Hold or unhold; a failure is swallowed, the next redraw shows the state.
void TFrameCallDisplay::DoHold()
{
    if (!Call)
        return;
    QPointer<tapi::TTapiCall> call = Call;
    try {
        if (call->IsOnHold())
            call->Unhold();
        else
            call->Hold();
    } catch (const std::exception &) {
    }
}

// Swaps with the first held call of the line other than the row's own.
void TFrameCallDisplay::DoSwapHold()
{
    if (!Call || !m_mainForm)
        return;
    QPointer<TMainForm> mainForm(m_mainForm);
    QPointer<tapi::TTapiCall> call = Call;
    tapi::TTapiCall *partner = nullptr;
    for (tapi::TTapiCall *other : m_mainForm->TapiLine1->Calls()) {
        if (other != call.data() && other->IsOnHold()) {
            partner = other;
            break;
        }
    }
    if (!partner)
        return;
    try {
        call->SwapHold(partner);
        log(mainForm, QStringLiteral("SwapHold started (LastRequestID=x%x)"), lastRequestId(mainForm));
    } catch (const std::exception &e) {
        log(mainForm, QStringLiteral("SwapHold failed! %s"), failureText(e));
    }
}

void TFrameCallDisplay::DoDial()
{
    if (!Call)
        return;
    QPointer<TMainForm> mainForm(m_mainForm);
    QPointer<tapi::TTapiCall> call = Call;
    const std::optional<QString> digits
        = prompts::inputText(m_mainForm, QStringLiteral("Dial"), QStringLiteral("Telephone number"));
    // The box is modal: the call may have gone while it was open.
    if (!digits || !call)
        return;
    try {
        call->Dial(*digits);
        log(mainForm, QStringLiteral("Dial started (RequestID= %d)"), lastRequestId(mainForm));
    } catch (const std::exception &e) {
        log(mainForm, QStringLiteral("Dial failed! %s"), failureText(e));
    }
}
