// Several calls at once on a baresip line, and the control connection: lost,
// back, or never there.
#include "linefixture.h"
#include "tapi/tapiconst.h"

#include <QTest>

using namespace tapi;
using namespace testing_baresip;

// Each test function gets a fresh fixture from init, with the phones started and the line made but
// not yet opened, so a test can choose whether calls exist before the line opens; cleanup destroys
// the fixture after each function and after each data row.
class BaresipLineConnection final : public QObject
{
    Q_OBJECT
    std::unique_ptr<LineFixture> f;

    // B's call, then C's: both offered on the line; B's answered first when asked.
    std::pair<TTapiCall *, TTapiCall *> twoCalls(BaresipPhone &c, FarEnd &farC, bool answerFirst)
    {
        // Any setup failure returns a pair of null pointers, so the caller's single check on both
        // calls fails rather than using a missing call.
        if (!f->open() || !f->startThird(c, farC))
            return {};
        TTapiCall *first = f->incoming();
        if (!first)
            return {};
        // With answerFirst set, C's call arrives while B's call is already connected; without it,
        // both calls ring at the same time.
        if (answerFirst)
            first->Answer();
        if (!farC.command(QStringLiteral("dial"), f->a->aor()))
            return {};
        TTapiCall *second = nullptr;
        // The result of the wait is ignored here on purpose: if C's call is not offered within 5
        // s, second stays null and the caller's check reports it.
        spinUntil(
            [&] {
                for (TTapiCall *call : f->line->Calls()) {
                    // The call != first test is needed because, when the first call was not
                    // answered, both calls are offering and state alone cannot tell them apart.
                    if (call != first && call->CallState() == LINECALLSTATE_OFFERING)
                        second = call;
                }
                return second != nullptr;
            },
            5000);
        return { first, second };
    }

private slots:
    void init()
    {
        f = std::make_unique<LineFixture>();
        QVERIFY(f->startPhones(true));
        f->makeLine();
    }
    void cleanup() { f.reset(); }

    void secondCallAnsweredSwappedAndResumedByBaresip()
    {
        BaresipPhone c;
        FarEnd farC;
        const auto [first, second] = twoCalls(c, farC, true);
        QVERIFY(first && second);
        QCOMPARE(second->CallerID().Name, QStringLiteral("Carol C"));

        second->Answer(); // holds the first call
        QVERIFY(first->IsOnHold());
        QCOMPARE(second->CallState(), LINECALLSTATE_CONNECTED);
        QVERIFY(f->reached(second, LINECALLSTATE_CONNECTED));
        // Swap-hold is only advertised once one call is held and the other connected; here both
        // calls must show it.
        QVERIFY(first->CallFeatures() & LINECALLFEATURE_SWAPHOLD);
        QVERIFY(second->CallFeatures() & LINECALLFEATURE_SWAPHOLD);

        second->SwapHold(first);
        // The states are checked straight after SwapHold, and again after 300 ms, so that a late
        // reply from baresip cannot quietly turn the held call back on.
        QCOMPARE(first->CallState(), LINECALLSTATE_CONNECTED);
        QVERIFY(second->IsOnHold());
        QTest::qWait(300);
        QVERIFY(second->IsOnHold());

        // the active call ends: baresip resumes the held one by itself
        QVERIFY(f->far->command(QStringLiteral("hangup")));
        // The far end named far is B, so this hangup ends the first call; C's call was held, and
        // the line must see baresip resume it without being asked.
        QVERIFY(f->reached(first, LINECALLSTATE_IDLE));
        QVERIFY(spinUntil([&] { return second->CallState() == LINECALLSTATE_CONNECTED; }, 5000));
        second->Drop();
        QVERIFY(farC.waitEvent(QStringLiteral("CALL_CLOSED")));
    }

    void twoCallsRingingEachIsAnsweredInTurn()
    {
        BaresipPhone c;
        FarEnd farC;
        const auto [older, newer] = twoCalls(c, farC, false);
        QVERIFY(older && newer);

        // baresip's first accept fails while another call rings; the line still answers
        older->Answer();
        QVERIFY(f->far->waitEvent(QStringLiteral("CALL_ESTABLISHED")));
        // Answering the older call must not touch the newer one, which stays offering until it is
        // answered itself.
        QCOMPARE(newer->CallState(), LINECALLSTATE_OFFERING);
        newer->Answer();
        QVERIFY(farC.waitEvent(QStringLiteral("CALL_ESTABLISHED")));
        QVERIFY(older->IsOnHold());
        QCOMPARE(newer->CallState(), LINECALLSTATE_CONNECTED);
        // that accept left the newer call marked held: it comes up held unless
        // resumed, and the resume reaches C as a new offer
        QVERIFY(spinUntil(
            [&] {
                // established never turns false again once set, so only an SDP offer that C sees
                // after its call came up counts; the offer in the first INVITE is ignored.
                bool established = false;
                for (const auto &e : farC.events()) {
                    established |= e.type == QLatin1String("CALL_ESTABLISHED");
                    if (established && e.type == QLatin1String("CALL_REMOTE_SDP")
                        && e.param == QLatin1String("offer"))
                        return true;
                }
                return false;
            },
            3000));
        // and that resume's answer is no hold at the phone
        QTest::qWait(300);
        QCOMPARE(newer->CallState(), LINECALLSTATE_CONNECTED);
        QVERIFY(older->IsOnHold());
    }

    void lineClosedWhenBaresipGoes_data()
    {
        // crash picks kill, where the control connection simply drops, or stop, where baresip
        // shuts down.
        QTest::addColumn<bool>("crash");
        QTest::newRow("killed during a call") << true;
        QTest::newRow("stopped during a call") << false;
    }
    void lineClosedWhenBaresipGoes()
    {
        QFETCH(bool, crash);
        QVERIFY(f->open());
        QPointer<TTapiCall> call = f->incoming();
        QVERIFY(call);
        call->Answer();
        if (crash)
            f->a->kill();
        else
            f->a->stop();
        // The test waits up to 6 s for the first close report and then 200 ms more, so that a
        // second report would be caught; exactly one is allowed, and it must name the control
        // port.
        QVERIFY(spinUntil([&] { return !f->closedReasons.isEmpty(); }, 6000));
        QTest::qWait(200);
        QCOMPARE(f->closedReasons.size(), 1);
        QVERIFY2(f->closedReasons.first().contains(QString::number(f->a->ctrlPort())),
            qPrintable(f->closedReasons.first()));
        QVERIFY(!f->line->Active());
        QCOMPARE(f->line->CallCount(), 0);
        // The QPointer going null shows that the line deleted the answered call when it closed.
        QVERIFY(call.isNull());
        QVERIFY_THROWS_EXCEPTION(ETapiError, f->line->MakeCall(QStringLiteral("1")));

        // choosing the line again works once baresip is back
        QVERIFY_THROWS_EXCEPTION(ETapiError, f->line->setActive(true));
        // While baresip is down, activating the line throws; once the phone is restarted, opening
        // through the fixture works and takes calls again.
        QVERIFY(f->a->restart());
        QVERIFY(f->open());
        QVERIFY(f->incoming());
    }

    void baresipBackWithinTheReconnectWindow()
    {
        QVERIFY(f->open());
        TTapiCall *call = f->incoming();
        QVERIFY(call);
        f->a->kill();
        QVERIFY(f->a->restart());
        // A restart inside the reconnect window means the line never closes, yet the old call ends
        // as idle with an unknown disconnect mode, because the new baresip has no record of it.
        QVERIFY(f->reached(call, LINECALLSTATE_IDLE, 4000)); // the restarted phone has no such call
        QCOMPARE(f->modeAt(call, LINECALLSTATE_DISCONNECTED), LINEDISCONNECTMODE_UNKNOWN);
        QVERIFY(f->closedReasons.isEmpty());
        QVERIFY(f->line->Active());
        TTapiCall *next = f->incoming();
        QVERIFY(next);
        next->Answer();
        QCOMPARE(next->CallState(), LINECALLSTATE_CONNECTED);
    }

    void callsInProgressAreListedWhenTheLineOpens()
    {
        // B calls A and A answers from its own console before the line is opened, so the line
        // first sees the call when it lists what is already in progress.
        QVERIFY(f->far->command(QStringLiteral("dial"), f->a->aor()));
        QTest::qWait(300);
        f->a->pressKeys("a");
        QVERIFY(f->far->waitEvent(QStringLiteral("CALL_ESTABLISHED")));
        QVERIFY(f->open());
        QCOMPARE(f->line->CallCount(), 1);
        TTapiCall *call = f->line->CallAt(0);
        QCOMPARE(call->CallState(), LINECALLSTATE_CONNECTED);
        QCOMPARE(call->CallerID().Number, QStringLiteral("301"));
        QCOMPARE(call->CallerID().Name, QStringLiteral("Bob B"));
        QVERIFY(call->IsInbound());
        QVERIFY(f->newCalls.isEmpty()); // listed, not announced
        call->Hold();
        QVERIFY(call->IsOnHold());
    }

    void openingFailsWithAReason_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("reason");
        // In the first two rows the value is the section's Port text and the reason is expected to
        // name Port=; in the third, STOP is a marker telling the test to stop baresip instead.
        QTest::newRow("no port") << "Port=\n"
                                 << "Port=";
        QTest::newRow("port out of range") << "Port=70000\n"
                                           << "Port=";
        QTest::newRow("nobody listening") << "STOP"
                                          << "not reachable";
    }
    void openingFailsWithAReason()
    {
        QFETCH(QString, settings);
        QFETCH(QString, reason);
        if (settings == QLatin1String("STOP")) {
            f->a->stop();
            // The 500 ms connect timeout keeps the failed attempt on a dead control port short.
            f->makeLine(QStringLiteral("ConnectTimeout=500\n"));
        } else {
            // a later key of the same name does not win: write the section without the fixture's Port
            f->registry = DeviceRegistry::fromIniText(
                (QStringLiteral("[Bureau]\nProvider=baresip\nName=Bureau\n") + settings).toUtf8());
            // The line is built by hand from this one section rather than through makeLine, which
            // would add the fixture's own Port.
            f->line = std::make_unique<TTapiLine>(nullptr, &f->registry);
            f->line->setDeviceName(QStringLiteral("Bureau"));
        }
        // A try block is used instead of QVERIFY_THROWS_EXCEPTION so that the error message can be
        // checked against the expected reason.
        try {
            f->line->setActive(true);
            QFAIL("the line opened");
        } catch (const ETapiError &e) {
            QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        }
        QVERIFY(!f->line->Active());
    }
};

QTEST_GUILESS_MAIN(BaresipLineConnection)
#include "line_connection_test.moc"
