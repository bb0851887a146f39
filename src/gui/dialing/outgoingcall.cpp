#include "outgoingcall.h"

#include "app/prompts.h"
#include "dialinglog.h"
#include "tapi/tapiline.h"

#include <QPointer>
#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

namespace dialing
{
namespace
{

// A plain sleep of the calling (GUI) thread: nothing is handled meanwhile,
// as some exchanges need the line left alone between the digit groups. A
// negative setting waits nothing; the product is taken in 64 bits so a large
// setting cannot wrap round.
void pause(int units, int millisecondsPerUnit)
{
    const qint64 ms = qint64(std::max(units, 0)) * millisecondsPerUnit;
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void placeStepByStep(tapi::TTapiLine &line, const OutgoingCallSettings &settings, const QString &businessCode,
    const QString &number)
{
    // The line frees a call that went idle while a request waited for its
    // reply (events run during that wait): a freed call ends the sequence.
    const QPointer<tapi::TTapiCall> call = line.MakeCall(QString());
    const auto dial = [&call](const QString &digits) {
        if (!call)
            throw tapi::ETapiError(QStringLiteral("lineDial: the call is gone"));
        call->Dial(digits);
    };
    if (settings.dialEntryCode) {
        dial(settings.entryCode);
        pause(settings.pauseBeforeCode, 500);
        dial(QString());
    }
    if (!businessCode.isEmpty()) {
        if (settings.pauseAroundCode)
            pause(settings.pauseBeforeCode, 1000);
        dial(businessCode);
        if (settings.pauseAroundCode)
            pause(settings.pauseAfterCode, 1000);
    }
    dial(number);
}

} // namespace

QString confirmationText(const QString &businessCode, const QString &number)
{
    return QStringLiteral("Voulez-vous appeler le numéro ") + businessCode + QStringLiteral(" - ") + number
        + QStringLiteral(" ?");
}

void placeOutgoingCall(QWidget *parent, tapi::TTapiLine &line, const OutgoingCallSettings &settings,
    const QString &businessCode, const QString &number)
{
    const QString code = settings.dialBusinessCode ? businessCode : QString();
    const QString dialText = code + number;

    if (!prompts::askYesNo(parent, confirmationText(code, number)))
        return;

    // One step reports the whole dial text, step by step the number alone.
    const QString failureSubject = settings.direct ? dialText : number;
    try {
        if (settings.direct)
            line.MakeCall(dialText);
        else
            placeStepByStep(line, settings, code, number);
        return;
    } catch (const std::exception &error) {
        qCInfo(lcDialing) << "outgoing call failed:" << error.what();
    }
    prompts::showMessage(parent, QStringLiteral("Erreur sur appel ") + failureSubject);
}

} // namespace dialing
