// Calls on the simulated line get rows, free rows are reused, ended calls lose
// their rows, the sweep takes one free or finished row, and a change of line
// device rebuilds the rows. The window grows and shrinks by 32 per row.
#include "windowfixture.h"

#include <QAction>
#include <QLabel>
#include <QPointer>

using Align = TFrameCallDisplay::TAlign;

class TestCallRowPool final : public QObject
{
    Q_OBJECT

private slots:
    void callsTakeTheFreeRowThenNewRowsBelow()
    {
        WindowFixture f;
        TMainForm &w = *f.form;
        f.choose(QStringLiteral("Reception"));
        QVERIFY(w.TapiLine1->Active());
        QCOMPARE(w.Height(), 117);
        w.Button2->click(); // calls face: 77
        QPointer<TFrameCallDisplay> freeRow = w.CallDisplayAt(0);

        const auto first = f.ring(QStringLiteral("0611000001"));
        QTRY_VERIFY(f.rowOf(first));
        QCOMPARE(f.rowOf(first), freeRow.data());
        QCOMPARE(w.CallDisplayCount(), 1);
        QCOMPARE(w.Height(), 77);

        const auto second = f.ring(QStringLiteral("0611000002"));
        QTRY_VERIFY(f.rowOf(second));
        TFrameCallDisplay *below = f.rowOf(second);
        QCOMPARE(w.CallDisplayCount(), 2);
        QCOMPARE(w.CallDisplayAt(1), below);
        QCOMPARE(w.Height(), 109);
        QCOMPARE(below->geometry(), QRect(0, 32, w.Panel_Calls->width(), 32));
        QCOMPARE(below->Label_Number->text(), QStringLiteral("0611000002"));
        // Made at the bottom by the new-call event, set to the top by the
        // state event that follows it.
        QCOMPARE(below->Align, Align::alTop);
    }

    // A row made by the pool sits at the bottom of the panel until the next
    // event for its call sets it to the top, under the rows already there.
    void newRowsSitAtTheBottomUntilTheNextEvent()
    {
        WindowFixture f;
        TMainForm &w = *f.form;
        f.choose(QStringLiteral("Reception"));
        w.Button2->click();
        const auto id = f.ring();
        QTRY_VERIFY(f.rowOf(id));
        w.setHeight(w.Height() + 64); // the user made the window taller
        TFrameCallDisplay *row = w.DisplayForCall(nullptr); // no free row: a new one
        QCOMPARE(row->Align, Align::alBottom);
        QCOMPARE(row->geometry().bottom(), w.Panel_Calls->height() - 1);
        QVERIFY(row->y() > 32);
        row->Call = f.call(id); // as if it were the call's row
        f.form->CallDisplayAt(0)->Call = nullptr;
        QCOMPARE(w.DisplayForCall(f.call(id)), w.CallDisplayAt(0)); // a free row before it wins
        row->Call = nullptr;
        w.CallDisplayAt(0)->Call = f.call(id);
        QCOMPARE(w.DisplayForCall(nullptr), row); // the first free row, set to the top
        QCOMPARE(row->Align, Align::alTop);
        QCOMPARE(row->y(), 32);
    }

    // With no free row: the row goes at the disconnection, comes back for the
    // idle report and goes again with it.
    void disconnectionThenIdleWithoutFreeRow()
    {
        WindowFixture f;
        TMainForm &w = *f.form;
        f.choose(QStringLiteral("Reception"));
        const auto id = f.ring();
        QTRY_VERIFY(f.rowOf(id)); // took the free row: no free row left
        QPointer<tapi::TTapiCall> call = f.call(id);

        HeightRecorder heights(&w);
        QVERIFY(f.exchange.hangup(id));
        QTRY_VERIFY_WITH_TIMEOUT(call.isNull(), 5000); // dropped, idle, released
        QCOMPARE(heights.heights, QList<int>({ 117 - 32, 117, 117 - 32 }));
        QCOMPARE(w.CallDisplayCount(), 0);

        // The panel is empty: the next call makes a bottom row and grows the window.
        const auto next = f.ring();
        QTRY_VERIFY(f.rowOf(next));
        QCOMPARE(w.Height(), 117);
    }

    // One row per tick: a free row or the row of a finished call, never the
    // row of a call in progress.
    void sweepTakesFreeAndFinishedRows()
    {
        WindowFixture f;
        TMainForm &w = *f.form;
        w.TapiLine1->Options.AutoFreeIdleCalls = 0; // finished calls stay until released
        f.choose(QStringLiteral("Reception"));
        const auto live = f.ring(QStringLiteral("0611000001"));
        const auto ended = f.ring(QStringLiteral("0611000002"));
        QTRY_VERIFY(f.rowOf(live) && f.rowOf(ended));
        QVERIFY(f.exchange.hangupAtDesk(ended));
        QTRY_COMPARE(f.stateOf(ended), tapi::LINECALLSTATE_IDLE);
        QTRY_COMPARE(w.CallDisplayCount(), 1);
        // A late report for the finished call shows it again.
        tapi::TTapiCall *finished = f.call(ended);
        QVERIFY(finished && !finished->IsActive());
        w.DisplayForCall(finished);
        w.DisplayForCall(nullptr); // and a free row after it
        QCOMPARE(w.CallDisplayCount(), 3);
        const int height = w.Height();

        w.Timer1Timer();
        QCOMPARE(w.CallDisplayCount(), 2);
        QCOMPARE(w.Height(), height - 32);
        w.Timer1Timer();
        QCOMPARE(w.CallDisplayCount(), 1);
        QCOMPARE(w.Height(), height - 64);
        w.Timer1Timer(); // only the call in progress is left
        QCOMPARE(w.CallDisplayCount(), 1);
        QVERIFY(f.rowOf(live));
    }

    void deviceChangeRebuildsTheRows()
    {
        WindowFixture f;
        TMainForm &w = *f.form;
        f.choose(QStringLiteral("Reception"));
        QPointer<TFrameCallDisplay> old = w.CallDisplayAt(0);
        const auto a = f.ring(QStringLiteral("0611000001"), QStringLiteral("Office"));
        const auto b = f.ring(QStringLiteral("0611000002"), QStringLiteral("Office"));
        QTest::qWait(100);
        QCOMPARE(w.CallDisplayCount(), 1); // not our line

        // The switch itself, without the 117 that the choice in the list sets.
        w.SelectLine(QStringLiteral("office"));
        QCOMPARE(w.ComboBox_Line->currentText(), QStringLiteral("Office"));
        QCOMPARE(w.CallDisplayCount(), 2);
        QVERIFY(f.rowOf(a) && f.rowOf(b));
        QVERIFY(f.rowOf(a) != old.data() && f.rowOf(b) != old.data());
        QCOMPARE(w.Height(), 117 + 64);
        QTRY_VERIFY(old.isNull());
    }

    // "- Aucun -" closes the line and leaves one free row; the freed rows
    // give no height back, the new free row adds 32, and 117 is not set.
    void noLineLeavesOneFreeRow()
    {
        WindowFixture f;
        TMainForm &w = *f.form;
        f.choose(QStringLiteral("Reception"));
        f.ring(QStringLiteral("0611000001"));
        f.ring(QStringLiteral("0611000002"));
        QTRY_COMPARE(w.CallDisplayCount(), 2);
        QCOMPARE(w.Height(), 149);

        f.choose(QStringLiteral("- Aucun -"));
        QVERIFY(!w.TapiLine1->Active());
        QCOMPARE(w.ComboBox_Line->currentIndex(), 0);
        QCOMPARE(w.CallDisplayCount(), 1);
        QVERIFY(w.CallDisplayAt(0)->Call.isNull());
        QVERIFY(!w.CallDisplayAt(0)->Action_HoldCall->isEnabled());
        QCOMPARE(w.Height(), 181);
    }

    void choosingTheOpenDeviceReopensIt()
    {
        WindowFixture f;
        TMainForm &w = *f.form;
        f.choose(QStringLiteral("Reception"));
        const auto id = f.ring();
        QTRY_VERIFY(f.rowOf(id));
        QPointer<TFrameCallDisplay> before = f.rowOf(id);
        QPointer<tapi::TTapiCall> callBefore = f.call(id);
        f.choose(QStringLiteral("Reception"));
        QVERIFY(w.TapiLine1->Active());
        QVERIFY(callBefore.isNull()); // the old line's call objects are gone
        QCOMPARE(w.CallDisplayCount(), 1);
        QVERIFY(f.rowOf(id));
        QVERIFY(f.rowOf(id) != before.data());
    }

    // The service closes the line: its calls are freed without events; no
    // row may keep or use them.
    void lineClosedByTheServiceDetachesTheRows()
    {
        WindowFixture f;
        TMainForm &w = *f.form;
        f.choose(QStringLiteral("Reception"));
        const auto id = f.ring();
        QTRY_VERIFY(f.rowOf(id));
        TFrameCallDisplay *row = f.rowOf(id);
        QVERIFY(row->Action_AnswerCall->isEnabled());
        const int height = w.Height();

        f.exchange.closeLine(QStringLiteral("Reception"), QStringLiteral("service stopped"));
        QTRY_VERIFY(!w.TapiLine1->Active());
        QTRY_VERIFY(row->Call.isNull());
        QVERIFY(!row->Action_AnswerCall->isEnabled());
        QVERIFY(!row->Action_CancelCall->isEnabled());
        QVERIFY(row->Label_Number->text().isEmpty());
        QCOMPARE(w.Height(), height);
        row->UpdateDisplay();
        row->DoAnswer();
        row->DoDrop();
        row->DoHold();
        QVERIFY(f.logLines().isEmpty());

        // A new choice opens it again and the free row takes the next call.
        f.choose(QStringLiteral("Reception"));
        const auto next = f.ring();
        QTRY_VERIFY(f.rowOf(next));
    }
};

QTEST_MAIN(TestCallRowPool)
#include "tst_callrowpool.moc"
