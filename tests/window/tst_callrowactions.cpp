// The buttons of a row: the requests they send to the simulated exchange,
// their log lines, the automatic agenda opening after an answer, and what
// happens while a request waits for its reply.
#include "app/prompts.h"
#include "windowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

using tapi::RequestKind;

namespace
{
// The error the simulated exchange returns through refuseNext. Failure lines are expected to
// contain it.
const QString Refused = QStringLiteral("LINEERR_OPERATIONFAILED");

// Requests of one telephony function, e.g. "lineAnswer".
QStringList requestsOf(const WindowFixture &f, const QString &function)
{
    QStringList out;
    // Keeps the recorded requests whose text begins with the function name, in their recorded
    // order.
    for (const QString &r : f.requests()) {
        if (r.startsWith(function))
            out << r;
    }
    return out;
}

// Every test starts from one ringing call on the "Reception" device, with its id and its row at
// hand.
struct RowFixture : WindowFixture {
    tapi::ProviderCallId id = 0;
    TFrameCallDisplay *row = nullptr;

    RowFixture()
    {
        choose(QStringLiteral("Reception"));
        id = ring();
        // QTRY_VERIFY spins the event loop until the row exists or the wait times out. The row
        // appears only after the exchange's events are processed.
        QTRY_VERIFY(rowOf(id));
        row = rowOf(id);
    }
};
} // namespace

class TestCallRowActions final : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init before each test function. It clears the scripted prompt answers and the
    // prompt history so that one test's script cannot answer another's prompt.
    void init()
    {
        prompts::clearScript();
        prompts::clearHistory();
    }

    void answerAndHangUp()
    {
        RowFixture f;
        // SpeedButton1 answers: exactly one lineAnswer is sent, and the log shows the line's last
        // request id in upper-case hex.
        f.row->SpeedButton1->click();
        QCOMPARE(requestsOf(f, "lineAnswer").size(), 1);
        QTRY_COMPARE(f.stateOf(f.id), tapi::LINECALLSTATE_CONNECTED);
        const int answerId = f.form->TapiLine1->LastRequestID();
        QCOMPARE(f.logLines(),
            QStringList { QStringLiteral("Answer started (RequestID=x%1)")
                              .arg(QString::number(answerId, 16).toUpper()) });

        // SpeedButton2 sends lineSetCallPrivilege before lineDrop, and the row goes once the call
        // is gone.
        f.row->SpeedButton2->click();
        QVERIFY(!requestsOf(f, "lineSetCallPrivilege").isEmpty());
        QCOMPARE(requestsOf(f, "lineDrop").size(), 1);
        QVERIFY(f.logLines().last().startsWith("Drop started (RequestID=x"));
        QTRY_VERIFY(!f.rowOf(f.id));
    }

    // The same request identifier, 26, in each handler's own notation.
    void requestIdNotation_data()
    {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QString>("line");
        // Answer, drop and swap hold write the id in hex after "x". Dial writes it in decimal
        // after a space.
        QTest::newRow("answer") << "answer"
                                << "Answer started (RequestID=x1A)";
        QTest::newRow("drop") << "drop"
                              << "Drop started (RequestID=x1A)";
        QTest::newRow("dial") << "dial"
                              << "Dial started (RequestID= 26)";
        QTest::newRow("swap hold") << "swap"
                                   << "SwapHold started (LastRequestID=x1A)";
    }
    void requestIdNotation()
    {
        QFETCH(QString, handler);
        QFETCH(QString, line);
        RowFixture f;
        tapi::TTapiCall *call = f.row->Call;
        if (handler == "dial" || handler == "swap") {
            f.row->DoAnswer(); // connected: dial and swap hold are offered
            QTRY_COMPARE(f.stateOf(f.id), tapi::LINECALLSTATE_CONNECTED);
        }
        // Swap hold needs a second call already held at the desk. Its ownership is taken
        // beforehand so the swap sends no extra request that would move the counter.
        if (handler == "swap") {
            const auto held = f.ring(QStringLiteral("0622000000"));
            QTRY_VERIFY(f.call(held));
            QVERIFY(f.exchange.pickup(held));
            QVERIFY(f.exchange.holdAtDesk(held));
            QTRY_COMPARE(f.stateOf(held), tapi::LINECALLSTATE_ONHOLD);
            f.call(held)->SetOwner(); // or the swap would ask for it first
        }
        // Bring the line's request counter to just below 26 (drop sends
        // SetOwner first).
        const int target = handler == "drop" ? 25 : 26;
        call->SetOwner();
        // Each SetOwner raises LastRequestID, so the loop stops exactly at target - 1, provided
        // the counter starts below it.
        while (f.form->TapiLine1->LastRequestID() < target - 1)
            call->SetOwner();
        QCOMPARE(f.form->TapiLine1->LastRequestID(), target - 1);
        // The log is cleared so that only the handler's own line is compared.
        f.form->Button_ClearProtClick();
        if (handler == "answer")
            f.row->DoAnswer();
        else if (handler == "drop")
            f.row->DoDrop();
        else if (handler == "dial") {
            prompts::scriptAnswer({ true, QStringLiteral("12") });
            f.row->DoDial();
        } else
            f.row->DoSwapHold();
        QCOMPARE(f.form->TapiLine1->LastRequestID(), 26);
        QCOMPARE(f.logLines(), QStringList { line });
        // The lines are written with kind 'I', which gives picture index 3.
        QCOMPARE(f.form->ListView_Log->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 3);
    }

    // The automatic opening after answering runs whether the answer went
    // through or was refused.
    void automaticOpeningAfterAnswer_data()
    {
        // The columns are the automatic opening box, the SDA rule box, whether the list holds the
        // number, whether the answer is refused, and the expected count of opened pages.
        QTest::addColumn<bool>("auto_");
        QTest::addColumn<bool>("ercisson");
        QTest::addColumn<bool>("sdaListed");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("openings");
        QTest::newRow("auto off") << false << true << true << false << 0;
        QTest::newRow("auto") << true << false << false << false << 1;
        QTest::newRow("auto, refused answer") << true << false << false << true << 1;
        // With the SDA rule on, an unlisted number suppresses the opening even though automatic
        // opening is checked.
        QTest::newRow("auto + SDA rule, SDA not listed") << true << true << false << false << 0;
        QTest::newRow("auto + SDA rule, SDA listed") << true << true << true << false << 1;
        QTest::newRow("auto + SDA rule, refused, SDA listed") << true << true << true << true << 1;
    }
    void automaticOpeningAfterAnswer()
    {
        QFETCH(bool, auto_);
        QFETCH(bool, ercisson);
        QFETCH(bool, sdaListed);
        QFETCH(bool, refused);
        QFETCH(int, openings);
        RowFixture f;
        f.form1->acces_auto->setChecked(auto_);
        f.form1->Check_ercisson->setChecked(ercisson);
        // The editor takes "number=name" lines. An empty content lists nothing.
        f.form1->ValueListEditor1.setContent(sdaListed ? "0499000111=Cabinet Martin\n" : "");
        if (refused)
            f.exchange.refuseNext(RequestKind::Answer, Refused);
        f.row->DoAnswer();
        // f.pages collects the agenda pages that were opened. The check runs right after DoAnswer
        // returns, without waiting.
        QCOMPARE(f.pages.size(), openings);
        QCOMPARE(f.logLines().size(), 1);
        QCOMPARE(f.logLines().first().startsWith("Answer failed! "), refused);
        if (refused)
            QVERIFY(f.logLines().first().contains(Refused));
    }

    void dropFailures()
    {
        RowFixture f;
        // When the privilege request is refused, the drop is logged as failed and lineDrop is
        // never sent.
        f.exchange.refuseNext(RequestKind::SetOwner, Refused);
        f.row->DoDrop();
        QCOMPARE(f.logLines().size(), 1);
        QVERIFY(f.logLines().first().startsWith("Drop failed! "));
        QVERIFY(f.logLines().first().contains(Refused));
        QVERIFY(requestsOf(f, "lineDrop").isEmpty()); // no drop after a refused privilege

        // A refused drop is still sent and logged, so exactly one lineDrop appears in total.
        f.exchange.refuseNext(RequestKind::Drop, Refused);
        f.row->DoDrop();
        QCOMPARE(requestsOf(f, "lineDrop").size(), 1);
        QVERIFY(f.logLines().last().startsWith("Drop failed! "));
    }

    // Hold toggles by the call's state; failures are swallowed.
    void holdAndUnhold()
    {
        RowFixture f;
        f.row->DoAnswer();
        QTRY_COMPARE(f.stateOf(f.id), tapi::LINECALLSTATE_CONNECTED);
        f.form->Button_ClearProtClick();
        // On a connected call SpeedButton3 sends lineHold. On a held call, DoHold sends lineUnhold
        // instead.
        f.row->SpeedButton3->click();
        QCOMPARE(requestsOf(f, "lineHold").size(), 1);
        QTRY_VERIFY(f.call(f.id)->IsOnHold());
        // The refused unhold leaves the call held and writes nothing to the log. The retry then
        // succeeds.
        f.exchange.refuseNext(RequestKind::Unhold, Refused);
        f.row->DoHold();
        QCOMPARE(requestsOf(f, "lineUnhold").size(), 1);
        QVERIFY(f.call(f.id)->IsOnHold());
        f.row->DoHold();
        QCOMPARE(requestsOf(f, "lineUnhold").size(), 2);
        QTRY_COMPARE(f.stateOf(f.id), tapi::LINECALLSTATE_CONNECTED);
        QVERIFY(f.logLines().isEmpty());
    }

    // The partner is the first held call of the line other than the row's own.
    void swapHoldPartner()
    {
        RowFixture f;
        f.row->DoSwapHold(); // no held call: nothing sent, nothing logged
        QVERIFY(requestsOf(f, "lineSwapHold").isEmpty());
        QVERIFY(f.logLines().isEmpty());

        // The row's call is the first held call of the list: it is skipped.
        f.row->DoAnswer();
        QTRY_COMPARE(f.stateOf(f.id), tapi::LINECALLSTATE_CONNECTED);
        f.row->DoHold();
        QTRY_COMPARE(f.stateOf(f.id), tapi::LINECALLSTATE_ONHOLD);
        // The row's own held call is skipped, and with no other held call nothing is sent.
        f.row->DoSwapHold(); // alone on hold: no partner
        QVERIFY(requestsOf(f, "lineSwapHold").isEmpty());

        const auto other = f.ring(QStringLiteral("0622000000"));
        QTRY_VERIFY(f.rowOf(other));
        f.rowOf(other)->DoAnswer();
        QTRY_COMPARE(f.stateOf(other), tapi::LINECALLSTATE_CONNECTED);
        f.rowOf(other)->DoHold();
        QTRY_COMPARE(f.stateOf(other), tapi::LINECALLSTATE_ONHOLD);
        f.form->Button_ClearProtClick();
        f.row->DoSwapHold();
        const QStringList swaps = requestsOf(f, "lineSwapHold");
        QCOMPARE(swaps.size(), 1);
        // The swap request must name the other held call's id.
        QVERIFY2(swaps.first().contains(QString::number(other)), qPrintable(swaps.first()));
        QCOMPARE(f.logLines().size(), 1);
        QVERIFY(f.logLines().first().startsWith("SwapHold "));
    }

    void dial()
    {
        RowFixture f;
        f.row->DoAnswer();
        QTRY_COMPARE(f.stateOf(f.id), tapi::LINECALLSTATE_CONNECTED);
        f.form->Button_ClearProtClick();

        // A cancelled prompt sends nothing and logs nothing. The history shows the prompt was
        // still asked.
        prompts::scriptAnswer({ true, std::nullopt }); // cancelled
        f.row->DoDial();
        QCOMPARE(prompts::history(), QStringList { "input: Dial/Telephone number" });
        QVERIFY(requestsOf(f, "lineDial").isEmpty());
        QVERIFY(f.logLines().isEmpty());

        // A confirmed empty number is still sent, so two dials are counted, and each one is
        // logged.
        prompts::scriptAnswer({ true, QString() }); // confirmed empty: sent empty
        f.row->DoDial();
        prompts::scriptAnswer({ true, QStringLiteral("1234") });
        f.row->DoDial();
        const QStringList dials = requestsOf(f, "lineDial");
        QCOMPARE(dials.size(), 2);
        QVERIFY2(dials.at(1).contains("1234"), qPrintable(dials.at(1)));
        QCOMPARE(f.logLines().size(), 2);
        QVERIFY(f.logLines().at(0).startsWith("Dial started (RequestID= "));

        f.exchange.refuseNext(RequestKind::Dial, Refused);
        prompts::scriptAnswer({ true, QStringLiteral("9") });
        f.row->DoDial();
        QVERIFY(f.logLines().last().startsWith("Dial failed! "));
    }

    // A request without reply gives up after ReplyTimeout; meanwhile the line
    // goes on: a new call gets its row during the wait.
    void requestTimesOutWhileEventsFlow()
    {
        RowFixture f;
        // A delay of -1 leaves the answer without a reply, so DoAnswer gives up after the 1000 ms
        // timeout. Its wait keeps the event loop running, which is why the timers at 100 ms and
        // 700 ms fire during it.
        f.form->TapiLine1->Options.ReplyTimeout = 1000;
        f.exchange.delayNextReply(RequestKind::Answer, -1);
        tapi::ProviderCallId other = 0;
        bool rowDuringWait = false;
        QTimer::singleShot(100, [&] { other = f.ring(QStringLiteral("0622000000")); });
        QTimer::singleShot(700, [&] { rowDuringWait = other && f.rowOf(other); });
        QElapsedTimer clock;
        clock.start();
        f.row->DoAnswer();
        // The bound is 900 rather than 1000 to allow for timer slack.
        QVERIFY(clock.elapsed() >= 900);
        QVERIFY(rowDuringWait);
        QCOMPARE(f.logLines().size(), 1);
        QVERIFY2(f.logLines().first().startsWith("Answer failed! "), qPrintable(f.logLines().first()));
    }

    // The row goes (its call hung up by the far end) while its own request
    // waits: the handler finishes without touching the row.
    void rowRemovedDuringItsOwnRequest_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("far end hangs up") << "hangup";
        QTest::newRow("line closed") << "close";
        QTest::newRow("other device chosen") << "device";
    }
    void rowRemovedDuringItsOwnRequest()
    {
        QFETCH(QString, how);
        RowFixture f;
        f.form1->acces_auto->setChecked(true); // would click the wide button of the row
        // The answer reply comes after 600 ms. The timer at 100 ms removes the call's row first.
        f.exchange.delayNextReply(RequestKind::Answer, 600);
        // The QPointer becomes null if the row is deleted, so it can be checked after the wait.
        QPointer<TFrameCallDisplay> row = f.row;
        QTimer::singleShot(100, [&] {
            if (how == "hangup")
                f.exchange.hangupAtDesk(f.id);
            else if (how == "close")
                f.exchange.closeLine(QStringLiteral("Reception"), QStringLiteral("gone"));
            else
                f.choose(QStringLiteral("Office"));
        });
        if (how == "close")
            row->DoAnswer();
        else
            row->SpeedButton1->click();
        // Except for the closed line, the row is gone or marked removed, and no page opened
        // despite the automatic opening.
        if (how != "close") {
            QVERIFY(row.isNull() || row->isRemoved());
            QVERIFY(f.pages.isEmpty());
        }
        QCOMPARE(f.logLines().size(), 1);
        // Only one log line is written, and the row is eventually deleted unless the line was
        // closed.
        QTRY_VERIFY(how == "close" || row.isNull());
    }
};

// QTEST_MAIN creates a full application, since the rows and the form are widgets.
QTEST_MAIN(TestCallRowActions)
#include "tst_callrowactions.moc"
