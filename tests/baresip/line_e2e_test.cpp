// One call at a time on a baresip line, seen and driven through TTapiLine.
#include "linefixture.h"
#include "tapi/tapiconst.h"

#include <QTest>

using namespace tapi;
using namespace testing_baresip;

// init opens the line before every test function, so each one starts with A's line active and B's
// far end connected; cleanup tears everything down afterwards.
class BaresipLine final : public QObject
{
    Q_OBJECT
    std::unique_ptr<LineFixture> f;

private slots:
    void init()
    {
        f = std::make_unique<LineFixture>();
        QVERIFY(f->startPhones(true));
        f->makeLine();
        QVERIFY(f->open());
    }
    void cleanup() { f.reset(); }

    void incomingCallAnsweredHeldAndDroppedFromRinglet()
    {
        TTapiCall *call = f->incoming();
        QVERIFY(call);
        QCOMPARE(call->CallerID().Number, QStringLiteral("301"));
        QCOMPARE(call->CallerID().Name, QStringLiteral("Bob B"));
        QCOMPARE(call->CalledID().Number, QStringLiteral("201")); // the account that took it
        QVERIFY(call->IsInbound());
        // While the call rings, only answer and drop may be offered; once answered, the answer
        // feature has to disappear.
        QCOMPARE(call->CallFeatures(), LINECALLFEATURE_ANSWER | LINECALLFEATURE_DROP);
        QCOMPARE(call->AddressName(), f->a->aor());

        call->Answer();
        QCOMPARE(call->CallState(), LINECALLSTATE_CONNECTED);
        QVERIFY(f->far->waitEvent(QStringLiteral("CALL_ESTABLISHED")));
        QVERIFY(!(call->CallFeatures() & LINECALLFEATURE_ANSWER));

        call->Hold();
        QVERIFY(call->IsOnHold());
        QTest::qWait(300); // the answer to the hold re-INVITE is no resume
        QVERIFY(call->IsOnHold());
        // Asking to hold a call that is already on hold throws instead of sending a second hold.
        QVERIFY_THROWS_EXCEPTION(ETapiError, call->Hold());
        call->Unhold();
        QCOMPARE(call->CallState(), LINECALLSTATE_CONNECTED);

        call->Drop();
        QVERIFY(f->far->waitEvent(QStringLiteral("CALL_CLOSED")));
        QVERIFY(f->disconnected.contains(call));
        QVERIFY(f->reached(call, LINECALLSTATE_IDLE));
        const QList<uint32_t> seen = f->statesOf(call);
        // Only the tail from the first disconnected report is compared, since earlier states
        // depend on the path the call took; the tail must be disconnected then idle, with nothing
        // repeated after them.
        QCOMPARE(seen.mid(seen.indexOf(LINECALLSTATE_DISCONNECTED)),
            (QList<uint32_t> { LINECALLSTATE_DISCONNECTED, LINECALLSTATE_IDLE }));
    }

    void answeredAtThePhoneOffersAnswerOnce()
    {
        TTapiCall *call = f->incoming();
        QVERIFY(call);
        // Reports are counted only from this index on, so those from the ringing phase are left
        // out.
        const qsizetype before = f->states.size();
        f->a->pressKeys("a"); // baresip's own console
        QVERIFY(f->reached(call, LINECALLSTATE_CONNECTED));
        QTest::qWait(200);
        int pickups = 0;
        // The loop counts connected reports for this call that still carry the answer feature;
        // exactly one is accepted, and any second one means the feature hung on after the pickup.
        for (qsizetype i = before; i < f->states.size(); ++i) {
            const StateSeen &s = f->states.at(i);
            pickups += s.call == call && s.state == LINECALLSTATE_CONNECTED
                && (s.features & LINECALLFEATURE_ANSWER);
        }
        QCOMPARE(pickups, 1);
        QVERIFY(!(call->CallFeatures() & LINECALLFEATURE_ANSWER));
        // held and resumed with the phone's own keys
        f->a->pressKeys("x");
        QVERIFY(f->reached(call, LINECALLSTATE_ONHOLD));
        // The report count is taken after the hold, so the resume is only accepted when a new
        // report arrives and the state is connected.
        const qsizetype held = f->states.size();
        f->a->pressKeys("X");
        QVERIFY(spinUntil(
            [&] { return f->states.size() > held && call->CallState() == LINECALLSTATE_CONNECTED; }, 5000));
        // it is an ordinary connected call from then on
        call->Hold();
        QVERIFY(call->IsOnHold());
    }

    void hungUpByTheFarEnd()
    {
        TTapiCall *call = f->incoming();
        QVERIFY(call);
        call->Answer();
        QVERIFY(f->far->command(QStringLiteral("hangup")));
        QVERIFY(f->reached(call, LINECALLSTATE_IDLE));
        QCOMPARE(f->modeAt(call, LINECALLSTATE_DISCONNECTED), LINEDISCONNECTMODE_NORMAL);
        QVERIFY(f->disconnected.contains(call));
    }

    void outgoingCallEnds_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("farEndDoes");
        QTest::addColumn<uint>("mode");
        // Three ways an outgoing call ends: B rejects it while ringing (busy); user 999 does not
        // exist and the far end does nothing (bad address); B accepts and then hangs up (normal).
        QTest::newRow("busy: rejected while ringing") << "301"
                                                      << "hangup" << uint(LINEDISCONNECTMODE_BUSY);
        QTest::newRow("no such user") << "999"
                                      << "" << uint(LINEDISCONNECTMODE_BADADDRESS);
        QTest::newRow("answered, then hung up") << "301"
                                                << "accept+hangup" << uint(LINEDISCONNECTMODE_NORMAL);
    }
    void outgoingCallEnds()
    {
        QFETCH(QString, user);
        QFETCH(QString, farEndDoes);
        QFETCH(uint, mode);
        TTapiCall *call = f->line->MakeCall(f->b->uri(user));
        QVERIFY(call);
        QVERIFY(call->IsOutbound());
        QCOMPARE(call->CalledID().Number, user);
        // An empty action means the far end never sees an incoming call, so the ringing checks are
        // skipped and the call must end on its own.
        if (!farEndDoes.isEmpty()) {
            QVERIFY(f->far->waitEvent(QStringLiteral("CALL_INCOMING")));
            QVERIFY(f->reached(call, LINECALLSTATE_RINGBACK));
            // Actions run in the order given; after accept the test waits for connected, so the
            // later hangup ends a call that is up and its mode is normal.
            for (const QString &cmd : farEndDoes.split(u'+')) {
                QVERIFY(f->far->command(cmd));
                if (cmd == QLatin1String("accept"))
                    QVERIFY(f->reached(call, LINECALLSTATE_CONNECTED));
            }
        }
        QVERIFY(f->reached(call, LINECALLSTATE_DISCONNECTED));
        QCOMPARE(f->modeAt(call, LINECALLSTATE_DISCONNECTED), mode);
    }

    void callOpenedWithoutNumberDialsThenSendsDigits()
    {
        TTapiCall *call = f->line->MakeCall(QString());
        QVERIFY(call);
        // A call opened with no number waits in dial tone with the dial feature; the Dial with B's
        // address is what places it.
        QCOMPARE(call->CallState(), LINECALLSTATE_DIALTONE);
        QVERIFY(call->CallFeatures() & LINECALLFEATURE_DIAL);
        call->Dial(QString()); // an empty Dial changes nothing
        QCOMPARE(call->CallState(), LINECALLSTATE_DIALTONE);
        call->Dial(f->b->aor());
        QVERIFY(f->far->waitEvent(QStringLiteral("CALL_INCOMING")));
        // Only events after this mark are scanned for DTMF, so nothing from before the call
        // arrived is counted.
        const qsizetype mark = f->far->mark();
        call->Dial(QStringLiteral("42")); // while it rings: baresip plays them after the answer
        QVERIFY(f->far->command(QStringLiteral("accept")));
        QVERIFY(f->reached(call, LINECALLSTATE_CONNECTED));
        call->Dial(QStringLiteral("#9"));
        // A comma is refused with an exception and none of its digits go out, so the far end gets
        // exactly four: 4 and 2 queued while ringing, then # and 9.
        QVERIFY_THROWS_EXCEPTION(ETapiError, call->Dial(QStringLiteral("4,2")));
        QStringList digits;
        QVERIFY(spinUntil(
            [&] {
                digits.clear();
                const auto ev = f->far->events();
                for (qsizetype i = mark; i < ev.size(); ++i) {
                    if (ev.at(i).type == QLatin1String("CALL_DTMF_START"))
                        digits << ev.at(i).param;
                }
                return digits.size() >= 4;
            },
            6000));
        QCOMPARE(digits.join(QString()), QStringLiteral("42#9"));
        call->Drop();
        QVERIFY(f->far->waitEvent(QStringLiteral("CALL_CLOSED")));
    }

    void callOpenedWithoutNumberDroppedBeforeDialling()
    {
        TTapiCall *call = f->line->MakeCall(QString());
        QVERIFY(call);
        call->Drop();
        QVERIFY(f->reached(call, LINECALLSTATE_IDLE));
        QTest::qWait(200);
        QVERIFY(f->far->events().isEmpty()); // nothing reached the far end
    }

    void requestsThatCannotWorkFailWithAReason()
    {
        TTapiCall *call = f->incoming();
        QVERIFY(call);
        // On a ringing call, hold and dial both throw; MakeCall refuses a number with spaces and a
        // bracketed SIP URI; none of these changes the call's state.
        QVERIFY_THROWS_EXCEPTION(ETapiError, call->Hold()); // still ringing
        QVERIFY_THROWS_EXCEPTION(ETapiError, call->Dial(QStringLiteral("1")));
        QVERIFY_THROWS_EXCEPTION(ETapiError, f->line->MakeCall(QStringLiteral("0 1 2")));
        QVERIFY_THROWS_EXCEPTION(ETapiError, f->line->MakeCall(QStringLiteral("<sip:x@y>")));
        QCOMPARE(call->CallState(), LINECALLSTATE_OFFERING);
        call->Drop(); // rejects it
        QVERIFY(f->reached(call, LINECALLSTATE_IDLE));
        // B must still be running after the rejection.
        QVERIFY(f->b->running());
    }
};

QTEST_GUILESS_MAIN(BaresipLine)
#include "line_e2e_test.moc"
