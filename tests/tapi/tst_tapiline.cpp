// The telephony line against the simulated exchange: event order, requests,
// time-outs, automatic release and drop, closing.
#include "linefixture.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QtTest>

using namespace tapi;

class TestTapiLine final : public QObject
{
    Q_OBJECT

private slots:
    void incomingAnsweredThenDropped();
    void farEndHangupIsDroppedAfterAutoDropDelay();
    void idleCallIsFreedAfterAutoFreeDelay();
    void timedOutRequestRaisesWhileEventsKeepFlowing();
    void refusedRequestRaisesWithMessage();
    void requestIdsIncreaseAndLastRequestIdFollows();
    void callFreedWhileItsRequestWaits();
    void lineClosedWhileRequestWaits();
    void closingFreesCallsWithoutEvents();
    void serviceCloseFreesCallsThenReports();
    void handlerExceptionIsDropped();
    void lineClosedInsideHandler();
    void opensWithMonitorPrivilegeOnly();
    void autoOwnerAsksOwnershipFirst();
    void setOwnerRaisesWhenRefused();
    void makeCallWithAndWithoutDestination();
    void makeCallOnClosedLineRaises();
    void pickupAtDeskKeepsAnswerFeature();
    void callsPresentAtOpenAreListedSilently();
    void holdUnholdAndSwapHold();
};

void TestTapiLine::incomingAnsweredThenDropped()
{
    LineFixture f;
    // Idle calls are freed 100 ms after going idle, so deallocation happens within the QTRY wait
    // below.
    f.line->Options.AutoFreeIdleCalls = 100;
    const ProviderCallId id = f.ring();
    // The new-call event precedes the first state event.
    QTRY_COMPARE(f.events, QStringList({ "new 1", "state 1 OFFERING" }));
    TTapiCall *call = f.call(id);
    QVERIFY(call);
    QVERIFY(call->IsInbound());
    QCOMPARE(call->CallerID().Number, QStringLiteral("0611223344"));
    QCOMPARE(call->CalledID().Name, QStringLiteral("Accueil"));
    QCOMPARE(call->AddressName(), QStringLiteral("201"));

    call->Answer();
    QCOMPARE(call->CallState(), LINECALLSTATE_CONNECTED); // the state report came before the reply
    QVERIFY(call->IsActive());
    call->Drop();
    // One Drop produces the whole chain. Each state change is followed by its own event, then the
    // end and the deallocation come.
    QTRY_COMPARE(f.events,
        QStringList({ "new 1", "state 1 OFFERING", "state 1 CONNECTED", "state 1 DISCONNECTED",
            "disconnected 1", "state 1 IDLE", "idle 1", "end 1", "deallocate 1" }));
    QCOMPARE(f.line->CallCount(), 0);
    // Every handler ran on the test's thread.
    QVERIFY(!f.offGuiThread);
}

void TestTapiLine::farEndHangupIsDroppedAfterAutoDropDelay()
{
    LineFixture f;
    // The line drops a call the far end hung up after 300 ms. A value of 0 for AutoFreeIdleCalls
    // keeps idle calls.
    f.line->Options.AutoDropDiscCalls = 300;
    f.line->Options.AutoFreeIdleCalls = 0;
    const ProviderCallId id = f.ring();
    QTRY_VERIFY(f.call(id));
    f.call(id)->Answer();
    // The log is cleared so only the requests after the hangup are compared.
    f.exchange.clearRequestLog();

    QElapsedTimer clock;
    clock.start();
    QVERIFY(f.exchange.hangup(id));
    QTRY_VERIFY(f.events.contains("disconnected 1"));
    // Right after the disconnection the call is not yet idle, because the drop waits out its
    // delay.
    QVERIFY(!f.events.contains("idle 1"));
    QTRY_VERIFY_WITH_TIMEOUT(f.events.contains("end 1"), 3000);
    // The bound is 280 rather than 300 to leave room for timer slack.
    QVERIFY2(clock.elapsed() >= 280, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(f.requests(), QStringList({ "lineDrop call=1 -> ok" })); // owned since the answer
    QCOMPARE(f.events.mid(f.events.indexOf("disconnected 1") + 1),
        QStringList({ "state 1 IDLE", "idle 1", "end 1" }));
    QVERIFY(f.call(id)); // AutoFreeIdleCalls 0: never released
}

void TestTapiLine::idleCallIsFreedAfterAutoFreeDelay()
{
    LineFixture f;
    f.line->Options.AutoFreeIdleCalls = 300;
    const ProviderCallId id = f.ring();
    QTRY_VERIFY(f.call(id));
    QPointer<TTapiCall> call = f.call(id);
    bool stillListed = false;
    // This replaces the fixture's handler to check, at deallocation time, that the call is still
    // the only one listed and is idle.
    f.line->OnCallDeallocate = [&](TTapiLine *line, TTapiCall *c) {
        stillListed = line->CallCount() == 1 && line->CallAt(0) == c && c->CallState() == LINECALLSTATE_IDLE;
    };
    QElapsedTimer clock;
    clock.start();
    QVERIFY(f.exchange.hangupAtDesk(id));
    // The wait is 150 ms, half the delay, so the call must be idle and not yet freed.
    QTest::qWait(150);
    QVERIFY(call);
    QVERIFY(!call->IsActive());
    // The QPointer becomes null when the call object is deleted, which is how the release is
    // observed.
    QTRY_VERIFY(!call);
    QVERIFY(clock.elapsed() >= 280);
    QVERIFY(stillListed);
    QCOMPARE(f.line->CallCount(), 0);
}

void TestTapiLine::timedOutRequestRaisesWhileEventsKeepFlowing()
{
    LineFixture f;
    f.line->Options.ReplyTimeout = 400;
    const ProviderCallId first = f.ring();
    QTRY_VERIFY(f.call(first));
    // The next answer's reply is withheld, so Answer waits out the whole 400 ms.
    f.exchange.delayNextReply(RequestKind::Answer, -1);
    // A second call rings 50 ms into the wait, and it must be announced while Answer still blocks.
    QTimer::singleShot(50, &f.exchange, [&] { f.ring(QStringLiteral("0622")); });

    QElapsedTimer clock;
    clock.start();
    try {
        f.call(first)->Answer();
        QFAIL("the answer should time out");
    } catch (const ETapiError &e) {
        QCOMPARE(e.message(),
            QStringLiteral("lineAnswer: no reply within 400 ms (request %1)").arg(e.requestId()));
        // The timed-out request's id is also the line's LastRequestID.
        QCOMPARE(f.line->LastRequestID(), e.requestId());
    }
    // The elapsed time must lie between the timeout, less 10 ms of slack, and 2 s.
    QVERIFY(clock.elapsed() >= 390);
    QVERIFY(clock.elapsed() < 2000);
    // The second call was announced during the wait, and so was the answer's effect.
    QVERIFY(f.events.contains("new 2"));
    // The answer took effect at the exchange even though its reply never came.
    QVERIFY(f.events.contains("state 1 CONNECTED"));
}

void TestTapiLine::refusedRequestRaisesWithMessage()
{
    LineFixture f;
    const ProviderCallId id = f.ring();
    QTRY_VERIFY(f.call(id));
    // Only the next answer is refused, with this error text.
    f.exchange.refuseNext(RequestKind::Answer, QStringLiteral("LINEERR_OPERATIONFAILED"));
    try {
        f.call(id)->Answer();
        QFAIL("the answer should be refused");
    } catch (const ETapiError &e) {
        QCOMPARE(e.message(),
            QStringLiteral("lineAnswer failed (request %1): LINEERR_OPERATIONFAILED").arg(e.requestId()));
    }
    // A refused answer leaves the call ringing.
    QCOMPARE(f.call(id)->CallState(), LINECALLSTATE_OFFERING);

    // A request the call's state does not allow is an error reply as well.
    try {
        // Unhold on a ringing call reaches the exchange, and the exchange's refusal is what
        // raises.
        f.call(id)->Unhold();
        QFAIL("unhold of a ringing call should fail");
    } catch (const ETapiError &e) {
        QVERIFY2(e.message().endsWith("LINEERR_INVALCALLSTATE"), qPrintable(e.message()));
    }
}

void TestTapiLine::requestIdsIncreaseAndLastRequestIdFollows()
{
    LineFixture f;
    const ProviderCallId id = f.ring();
    QTRY_VERIFY(f.call(id));
    TTapiCall *call = f.call(id);
    call->Answer();
    // Each id is read right after its request, while it is still the latest.
    const int answerId = f.line->LastRequestID();
    call->Hold();
    const int holdId = f.line->LastRequestID();
    call->Unhold();
    const int unholdId = f.line->LastRequestID();
    QVERIFY(answerId > 0);
    QVERIFY(answerId < holdId && holdId < unholdId);
    // The ids are the ones the exchange received (open, set owner, answer, hold, unhold).
    const auto log = f.exchange.requestLog();
    // Auto ownership adds the set-owner request before the answer, so the answer is at index 2 and
    // the unhold at index 4.
    QCOMPARE(log.size(), 5);
    QCOMPARE(log[2].kind, RequestKind::Answer);
    QCOMPARE(log[2].requestId, answerId);
    QCOMPARE(log[4].requestId, unholdId);
    for (int i = 1; i < log.size(); ++i)
        QVERIFY(log[i].requestId > log[i - 1].requestId);
}

void TestTapiLine::callFreedWhileItsRequestWaits()
{
    // The drop takes effect at once but its reply never comes; the idle call
    // is released meanwhile: the waiting caller gets a clear failure.
    LineFixture f;
    f.line->Options.AutoFreeIdleCalls = 100;
    const ProviderCallId id = f.ring();
    QTRY_VERIFY(f.call(id));
    QPointer<TTapiCall> call = f.call(id);
    // Ownership is taken first, so Drop sends only the drop whose reply is withheld.
    call->SetOwner();
    f.exchange.delayNextReply(RequestKind::Drop, -1);
    QElapsedTimer clock;
    clock.start();
    try {
        // The drop idles the call and it is freed 100 ms later. The wait then ends with the
        // release error, well before the 3000 ms timeout.
        call->Drop();
        QFAIL("the drop should fail");
    } catch (const ETapiError &e) {
        QCOMPARE(e.message(),
            QStringLiteral("lineDrop: the call was released before the reply came (request %1)")
                .arg(e.requestId()));
    }
    QVERIFY(!call);
    QVERIFY(clock.elapsed() < 2000);
}

void TestTapiLine::lineClosedWhileRequestWaits()
{
    LineFixture f;
    const ProviderCallId id = f.ring();
    QTRY_VERIFY(f.call(id));
    QPointer<TTapiCall> call = f.call(id);
    // The ownership reply is withheld, so Answer blocks on the ownership step before any answer is
    // sent.
    f.exchange.delayNextReply(RequestKind::SetOwner, -1);
    QTimer::singleShot(50, &f.exchange, [&] { f.line->setActive(false); });
    QVERIFY_THROWS_EXCEPTION(ETapiError, call->Answer());
    QVERIFY(!call);
    QVERIFY(!f.line->Active());
}

void TestTapiLine::closingFreesCallsWithoutEvents()
{
    LineFixture f;
    f.ring();
    f.ring(QStringLiteral("0622"));
    QTRY_COMPARE(f.line->CallCount(), 2);
    QPointer<TTapiCall> a = f.line->CallAt(0);
    QPointer<TTapiCall> b = f.line->CallAt(1);
    const int before = f.events.size();
    // Closing frees the calls before setActive returns, as the next check runs without waiting.
    f.line->setActive(false);
    QVERIFY(!a && !b);
    QCOMPARE(f.line->CallCount(), 0);
    f.ring(QStringLiteral("0633"));
    QTest::qWait(100);
    // Neither the freed calls nor the call rung while the line was closed raised any event.
    QCOMPARE(f.events.size(), before);

    // Reopening lists the calls still at the desk, as new call objects.
    f.line->setActive(true);
    // Three calls are listed, including the one rung while closed, and no event is raised for
    // them.
    QCOMPARE(f.line->CallCount(), 3);
    QCOMPARE(f.events.size(), before);
}

void TestTapiLine::serviceCloseFreesCallsThenReports()
{
    LineFixture f;
    f.ring();
    QTRY_COMPARE(f.line->CallCount(), 1);
    QPointer<TTapiCall> call = f.line->CallAt(0);
    int callsSeenByHandler = -1;
    // This replaces the fixture's handler to count the calls left when the close is reported, and
    // it still records the event.
    f.line->OnLineClosed = [&](TTapiLine *line, const QString &reason) {
        callsSeenByHandler = line->CallCount();
        f.note("line closed: " + reason);
    };
    f.exchange.closeLine(QStringLiteral("Desk A"), QStringLiteral("PBX link lost"));
    QTRY_VERIFY(!f.line->Active());
    QVERIFY(!call);
    // The calls are freed before the close handler runs.
    QCOMPARE(callsSeenByHandler, 0);
    QCOMPARE(f.events.last(), QStringLiteral("line closed: PBX link lost"));
    QCOMPARE(f.events.size(), 3); // new, state, line closed
    // Once the line is closed by the exchange, MakeCall raises.
    QVERIFY_THROWS_EXCEPTION(ETapiError, f.line->MakeCall(QStringLiteral("123")));
}

void TestTapiLine::handlerExceptionIsDropped()
{
    LineFixture f;
    // The two handlers throw different exception types. Because they replace the recording
    // handlers, no "new" or "state" entries appear.
    f.line->OnNewCall = [](TTapiLine *, TTapiCall *) { throw ETapiError(QStringLiteral("row failed")); };
    f.line->OnCallState = [&](TTapiLine *, TTapiCall *, uint32_t) { throw std::runtime_error("boom"); };
    f.ring();
    QTRY_COMPARE(f.line->CallCount(), 1);
    f.exchange.hangupAtDesk(f.line->CallAt(0)->providerId());
    // The events after the throwing handlers still come.
    QTRY_COMPARE(f.events, QStringList({ "disconnected 1", "idle 1", "end 1" }));
}

void TestTapiLine::lineClosedInsideHandler()
{
    // Two calls ring at once; the first event closes the line: the events
    // already on their way are never delivered, and nothing touches a freed call.
    LineFixture f;
    // The handler records the event and then closes the line from inside it.
    f.line->OnNewCall = [&](TTapiLine *line, TTapiCall *c) {
        f.note("new " + QString::number(c->providerId()));
        line->setActive(false);
    };
    f.ring();
    f.ring(QStringLiteral("0622"));
    QTRY_VERIFY(!f.line->Active());
    // This gives the second call's pending events time to arrive. None of them may be delivered.
    QTest::qWait(100);
    QCOMPARE(f.events, QStringList({ "new 1" }));

    // Reopened at once: the new session sees both calls, the old one's events stay unheard.
    f.line->OnNewCall = nullptr;
    f.line->setActive(true);
    // Both ringing calls are listed by the new session.
    QCOMPARE(f.line->CallCount(), 2);
    f.exchange.hangupAtDesk(f.line->CallAt(0)->providerId());
    QTRY_VERIFY(f.events.contains("end 1"));
    // The reopened session announced no call, so "new 1" appears only once.
    QCOMPARE(f.events.count("new 1"), 1);
}

void TestTapiLine::opensWithMonitorPrivilegeOnly()
{
    LineFixture f;
    const auto log = f.exchange.requestLog();
    // Opening sends exactly one request, and it asks for the monitor privilege only, so acting on
    // a call needs ownership first.
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].kind, RequestKind::Open);
    QCOMPARE(log[0].privileges, LINECALLPRIVILEGE_MONITOR);
    QCOMPARE(f.exchange.openLineCount(QStringLiteral("Desk A")), 1);
}

void TestTapiLine::autoOwnerAsksOwnershipFirst()
{
    LineFixture f;
    ProviderCallId id = f.ring();
    QTRY_VERIFY(f.call(id));
    f.exchange.clearRequestLog();
    f.call(id)->Answer();
    f.call(id)->Hold(); // owned by now: no second request for it
    // The answer is preceded by one privilege request. The hold needs none.
    QCOMPARE(f.requests(),
        QStringList(
            { "lineSetCallPrivilege call=1 -> ok", "lineAnswer call=1 -> ok", "lineHold call=1 -> ok" }));

    // Without AutoOwner a monitor may not act on a call.
    f.line->CallOptions.AutoOwner = false;
    id = f.ring(QStringLiteral("0622"));
    QTRY_VERIFY(f.call(id));
    QVERIFY_THROWS_EXCEPTION(ETapiError, f.call(id)->Answer());
    // The exchange refused the answer with LINEERR_NOTOWNER.
    QVERIFY(f.requests().last().endsWith("LINEERR_NOTOWNER"));

    // The ownership step's own failure is not what is reported.
    f.line->CallOptions.AutoOwner = true;
    // The ownership step is refused, yet the answer is still sent, and its NOTOWNER refusal is
    // what raises.
    f.exchange.refuseNext(RequestKind::SetOwner, QStringLiteral("LINEERR_OPERATIONFAILED"));
    try {
        f.call(id)->Answer();
        QFAIL("the answer should be refused");
    } catch (const ETapiError &e) {
        QVERIFY2(e.message().startsWith("lineAnswer failed"), qPrintable(e.message()));
        QVERIFY(e.message().endsWith("LINEERR_NOTOWNER"));
    }
}

void TestTapiLine::setOwnerRaisesWhenRefused()
{
    LineFixture f;
    const ProviderCallId id = f.ring();
    QTRY_VERIFY(f.call(id));
    f.exchange.refuseNext(RequestKind::SetOwner, QStringLiteral("LINEERR_INVALCALLPRIVILEGE"));
    // The refusal applies once only, so the retry below succeeds.
    QVERIFY_THROWS_EXCEPTION(ETapiError, f.call(id)->SetOwner());
    QVERIFY(!f.call(id)->isOwned());
    f.call(id)->SetOwner();
    QVERIFY(f.call(id)->isOwned());
}

void TestTapiLine::makeCallWithAndWithoutDestination()
{
    LineFixture f;
    // With a number, the call goes straight to ringback.
    TTapiCall *direct = f.line->MakeCall(QStringLiteral("4200123456789"));
    QVERIFY(direct);
    // MakeCall's own request id becomes LastRequestID.
    QCOMPARE(f.line->LastRequestID(), f.exchange.requestLog().last().requestId);
    QTRY_COMPARE(direct->CallState(), LINECALLSTATE_RINGBACK);
    QVERIFY(direct->IsOutbound());
    QVERIFY(!direct->IsInbound());
    QCOMPARE(direct->CalledID().Number, QStringLiteral("4200123456789"));

    // An empty number gives a dial tone and offers the dial feature.
    TTapiCall *stepwise = f.line->MakeCall(QString());
    QVERIFY(stepwise);
    QTRY_COMPARE(stepwise->CallState(), LINECALLSTATE_DIALTONE);
    QVERIFY(stepwise->CallFeatures() & LINECALLFEATURE_DIAL);
    stepwise->Dial(QString()); // nothing dialled yet: still waiting for digits
    QCOMPARE(stepwise->CallState(), LINECALLSTATE_DIALTONE);
    // The first digits move the call on to ringback.
    stepwise->Dial(QStringLiteral("66"));
    QCOMPARE(stepwise->CallState(), LINECALLSTATE_RINGBACK);
    stepwise->Dial(QStringLiteral("0123"));
    // Digits from later Dial calls are appended: "66" followed by "0123" gives "660123".
    QCOMPARE(stepwise->CalledID().Number, QStringLiteral("660123"));
    // The fixture writes the info value in hex, hence "0x10000".
    QVERIFY(f.events.contains(QStringLiteral("info %1 0x10000").arg(stepwise->providerId())));

    // The far end answers; the calls were Ringlet's own, so no ownership step.
    QVERIFY(f.exchange.pickup(direct->providerId()));
    QTRY_COMPARE(direct->CallState(), LINECALLSTATE_CONNECTED);
    QVERIFY(!f.requests().join('\n').contains("lineSetCallPrivilege"));

    // A number containing a control character is refused.
    QVERIFY_THROWS_EXCEPTION(ETapiError, f.line->MakeCall(QStringLiteral("12\x01")));
}

void TestTapiLine::makeCallOnClosedLineRaises()
{
    // The fixture is built without opening the line.
    LineFixture f(false);
    try {
        f.line->MakeCall(QStringLiteral("123"));
        QFAIL("MakeCall on a closed line should raise");
    } catch (const ETapiError &e) {
        QCOMPARE(e.message(), QStringLiteral("lineMakeCall: the line is not open"));
    }
}

void TestTapiLine::pickupAtDeskKeepsAnswerFeature()
{
    LineFixture f;
    const ProviderCallId id = f.ring();
    QTRY_VERIFY(f.call(id));
    TTapiCall *call = f.call(id);
    // A ringing call offers exactly answer and drop.
    QCOMPARE(call->CallFeatures(), LINECALLFEATURE_ANSWER | LINECALLFEATURE_DROP);
    QVERIFY(f.exchange.pickup(id));
    QTRY_COMPARE(call->CallState(), LINECALLSTATE_CONNECTED);
    // When the desk picks the call up, it is connected but still offers answer.
    QVERIFY(call->CallFeatures() & LINECALLFEATURE_ANSWER);
    // The only request is the open.
    QVERIFY(f.exchange.requestLog().size() == 1); // nothing asked by Ringlet

    // Answered by Ringlet itself: the answer feature is gone.
    call->Answer();
    // Answer on an already connected call is accepted.
    QCOMPARE(call->CallState(), LINECALLSTATE_CONNECTED);
    QVERIFY(!(call->CallFeatures() & LINECALLFEATURE_ANSWER));
}

void TestTapiLine::callsPresentAtOpenAreListedSilently()
{
    LineFixture f(false);
    f.ring();
    const ProviderCallId connected = f.ring(QStringLiteral("0622"));
    f.exchange.pickup(connected);
    // The lower-case name selects "Desk A".
    f.line->setDeviceName(QStringLiteral("desk a"));
    f.line->setActive(true);
    // Both calls at the desk are listed when setActive returns, in the order they rang.
    QCOMPARE(f.line->CallCount(), 2);
    QCOMPARE(f.line->CallAt(1)->CallState(), LINECALLSTATE_CONNECTED);
    QVERIFY(f.line->CallAt(1)->IsActive());
    QTest::qWait(50);
    // Listing the calls at open raised no event.
    QVERIFY(f.events.isEmpty());
}

void TestTapiLine::holdUnholdAndSwapHold()
{
    LineFixture f;
    const ProviderCallId a = f.ring();
    const ProviderCallId b = f.ring(QStringLiteral("0622"));
    QTRY_COMPARE(f.line->CallCount(), 2);
    TTapiCall *first = f.call(a);
    TTapiCall *second = f.call(b);
    first->Answer();
    first->Hold();
    QVERIFY(first->IsOnHold());
    second->Answer();
    QVERIFY(second->CallFeatures() & LINECALLFEATURE_SWAPHOLD);
    // The held call gains the swap feature later than the active one, hence QTRY.
    QTRY_VERIFY(first->CallFeatures() & LINECALLFEATURE_SWAPHOLD);

    // Called on the held call: the pair is ordered by which one is on hold.
    first->SwapHold(second);
    // The request's call is the active one (b) and its other call is the held one (a), although
    // SwapHold was called on a.
    QCOMPARE(f.exchange.requestLog().last().call, b);
    QCOMPARE(f.exchange.requestLog().last().otherCall, a);
    QTRY_VERIFY(second->IsOnHold());
    // The first call is connected as soon as SwapHold returns.
    QCOMPARE(first->CallState(), LINECALLSTATE_CONNECTED);

    // A call swapped with itself is refused by the exchange.
    QVERIFY_THROWS_EXCEPTION(ETapiError, second->SwapHold(second));
    first->Hold();
    // Holding a call that is already on hold raises.
    QVERIFY_THROWS_EXCEPTION(ETapiError, first->Hold());
    second->Unhold();
    QCOMPARE(second->CallState(), LINECALLSTATE_CONNECTED);
}

QTEST_GUILESS_MAIN(TestTapiLine)
#include "tst_tapiline.moc"
