// The outgoing call sequence of a dial request on a baresip line: the call
// opened without a number, the entry code placing it, the business code and
// the number following as DTMF that the far end hears.
#include "app/prompts.h"
#include "dialing/outgoingcall.h"
#include "linefixture.h"
#include "tapi/tapiconst.h"

#include <QTest>

using namespace testing_baresip;

class BaresipDialSequence final : public QObject
{
    Q_OBJECT
private slots:
    void stepByStepCallPlacedByTheEntryCodeThenDigits()
    {
        LineFixture f;
        f.b = std::make_unique<BaresipPhone>();
        PhoneOptions ob;
        ob.user = QStringLiteral("301");
        QVERIFY(f.b->start(ob));
        // A's account lives at B's address: a short number dialled on A reaches B
        f.a = std::make_unique<BaresipPhone>();
        PhoneOptions oa;
        oa.accountPort = f.b->sipPort();
        QVERIFY(f.a->start(oa));
        f.far = std::make_unique<FarEnd>();
        QVERIFY(f.far->connectTo(f.b->ctrlPort()));
        f.makeLine();
        QVERIFY(f.open());

        dialing::OutgoingCallSettings settings;
        settings.dialEntryCode = true;
        settings.entryCode = QStringLiteral("301");
        settings.dialBusinessCode = true;
        prompts::clearHistory();
        prompts::scriptAnswer({ true, {} });
        dialing::placeOutgoingCall(
            nullptr, *f.line, settings, QStringLiteral("42"), QStringLiteral("0612*#"));
        QCOMPARE(prompts::history().size(), 1); // the question, and no "Erreur sur appel"

        QVERIFY(f.far->waitEvent(QStringLiteral("CALL_INCOMING")));
        QCOMPARE(f.line->CallCount(), 1);
        tapi::TTapiCall *call = f.line->CallAt(0);
        QCOMPARE(call->CalledID().Number, QStringLiteral("301"));
        QVERIFY(f.far->command(QStringLiteral("accept")));
        QVERIFY(f.reached(call, tapi::LINECALLSTATE_CONNECTED));
        QStringList digits;
        QVERIFY(spinUntil(
            [&] {
                digits.clear();
                for (const auto &e : f.far->events()) {
                    if (e.type == QLatin1String("CALL_DTMF_START"))
                        digits << e.param;
                }
                return digits.size() >= 8;
            },
            8000));
        QCOMPARE(digits.join(QString()), QStringLiteral("420612*#"));
        prompts::clearScript();
    }
};

QTEST_MAIN(BaresipDialSequence)
#include "dialsequence_test.moc"
