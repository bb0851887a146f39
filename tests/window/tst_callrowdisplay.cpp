// What a row shows of its call: numbers, names, the wide button's caption
// from the two name lists, state and mode texts, the enabled actions, and the
// pickup rule.
#include "windowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QToolButton>

namespace
{
// The dialled number used as the SDA in every ring below; the caption rows list it as the key of
// ValueListEditor1.
const QString Sda = QStringLiteral("0499000111");
const QString Caller = QStringLiteral("0611223344");

// The button text colour that the row's palette holds, read to see whether the wide button was
// turned red.
QColor buttonText(const QToolButton *b)
{
    return b->palette().color(QPalette::ButtonText);
}
} // namespace

class TestCallRowDisplay final : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives which of the two name lists knows its number, plus the called name sent with
    // the call, and the caption and marking expected. Example: SDA listed and caller not gives
    // "Cabinet Martin / 0611223344", the SDA's name, a slash and the caller's raw number. Caller
    // listed and SDA not gives " / Durand Paul", with an empty part before the slash.
    void incomingCaption_data()
    {
        QTest::addColumn<bool>("sdaListed");
        QTest::addColumn<bool>("callerListed");
        QTest::addColumn<QString>("calledName");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("marked");
        QTest::newRow("none, called name") << false << false << "Accueil"
                                           << "Accueil" << false;
        QTest::newRow("none, no called name") << false << false << "" << Sda << false;
        QTest::newRow("sda only") << true << false << "Accueil"
                                  << "Cabinet Martin / 0611223344" << false;
        QTest::newRow("both, called name") << true << true << "Accueil"
                                           << "Cabinet Martin / Durand Paul" << true;
        QTest::newRow("both, no called name") << true << true << ""
                                              << "Durand Paul" << true;
        QTest::newRow("caller only, called name") << false << true << "Accueil"
                                                  << " / Durand Paul" << true;
        QTest::newRow("caller only, no called name") << false << true << ""
                                                     << "Durand Paul" << true;
    }
    void incomingCaption()
    {
        QFETCH(bool, sdaListed);
        QFETCH(bool, callerListed);
        QFETCH(QString, calledName);
        QFETCH(QString, caption);
        QFETCH(bool, marked);
        WindowFixture f;
        // Keys are matched without regard to letter case; the first line wins.
        f.form1->ValueListEditor1.setContent(
            sdaListed ? "0499000111=Cabinet Martin\n0499000111=Other\n" : "");
        // An unrelated pair keeps the caller list non-empty while matching nothing, so "not
        // listed" means no match rather than an empty list.
        f.form1->ValueListEditor2.setContent(callerListed ? "0611223344=Durand Paul\n" : "x=y\n");
        f.choose(QStringLiteral("Reception"));
        // Read from the free row before the call arrives, so an unmarked row can be checked
        // against the colour it already had.
        const QColor before = buttonText(f.form->CallDisplayAt(0)->SpeedButton4);
        const auto id = f.ring(Caller, QStringLiteral("Reception"), Sda, calledName);
        QTRY_VERIFY(f.rowOf(id));
        TFrameCallDisplay *row = f.rowOf(id);
        QCOMPARE(row->SpeedButton4->text(), caption);
        QCOMPARE(row->Label_Number->text(), Caller);
        // The name label is the same in every row, whatever ValueListEditor2 holds, so it does not
        // come from the caller list.
        QCOMPARE(row->Label_Name->text(), QStringLiteral("Dupont Jean"));
        QCOMPARE(row->Label1->text(), Sda);
        QCOMPARE(row->Label2->text(), calledName);
        QCOMPARE(row->Label_Address->text(), QStringLiteral("201"));
        QCOMPARE(!row->SpeedButton4->icon().isNull(), marked);
        QCOMPARE(buttonText(row->SpeedButton4), marked ? QColor(255, 0, 0) : before);
        QVERIFY(row->SpeedButton4->isVisibleTo(row));
    }

    void stateAndActionsFollowTheCall()
    {
        WindowFixture f;
        f.choose(QStringLiteral("Reception"));
        const auto id = f.ring();
        QTRY_VERIFY(f.rowOf(id));
        TFrameCallDisplay *row = f.rowOf(id);
        // A call that is offering shows its state as white text on a mid-grey background.
        QCOMPARE(row->Label_State->text(), QStringLiteral("OFFERING"));
        QCOMPARE(row->Label_State->palette().color(QPalette::WindowText), QColor(Qt::white));
        QCOMPARE(row->Label_State->palette().color(QPalette::Window), QColor(128, 128, 128));
        QCOMPARE(row->Label_Mode->text(), QString()); // interactive voice alone
        QVERIFY(row->Action_AnswerCall->isEnabled());
        QVERIFY(row->Action_CancelCall->isEnabled());
        QVERIFY(row->Action_HoldCall->isEnabled());
        QVERIFY(!row->Action_Dial->isEnabled());
        QVERIFY(!row->Action_SwapHold->isEnabled());
        QVERIFY(row->SpeedButton1->isEnabled()); // the button follows its action

        row->DoAnswer();
        // The state label changes only after the simulated line reports the answer, so the check
        // waits for it.
        QTRY_COMPARE(row->Label_State->text(), QStringLiteral("CONNECTED"));
        QVERIFY(!row->Action_AnswerCall->isEnabled());
        QVERIFY(!row->SpeedButton1->isEnabled());
        QVERIFY(row->Action_Dial->isEnabled());

        // ClearDisplay frees the row: blank labels, actions off, agenda on.
        row->ClearDisplay();
        // After ClearDisplay the row has no call, so DisplayForCall can hand it to the next call.
        QVERIFY(row->Call.isNull());
        for (QLabel *l : { row->Label_Number, row->Label_Name, row->Label1, row->Label2, row->Label_State,
                 row->Label_Mode, row->Label_Address, row->Label_Detail2 })
            QVERIFY2(l->text().isEmpty(), qPrintable(l->objectName()));
        for (QAction *a : { row->Action_AnswerCall, row->Action_CancelCall, row->Action_HoldCall,
                 row->Action_Dial, row->Action_SwapHold })
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        QVERIFY(row->Action_agenda->isEnabled());
        // With Call null, UpdateDisplay leaves every label blank instead of showing a stale call.
        row->UpdateDisplay(); // nothing without a call
        QVERIFY(row->Label_State->text().isEmpty());
    }

    void modeTexts_data()
    {
        QTest::addColumn<uint>("mediaMode");
        // A non-zero value makes the exchange fail the call with that mode after it rings.
        QTest::addColumn<uint>("failMode"); // 0: stays offering
        QTest::addColumn<QString>("mode");
        QTest::newRow("voice alone") << 0x4u << 0u << "";
        // Several media bits are shown as their names joined by ", ", while voice alone shows
        // nothing.
        QTest::newRow("voice and automated voice") << 0xCu << 0u << "INTERACTIVEVOICE, AUTOMATEDVOICE";
        QTest::newRow("modem") << 0x10u << 0u << "DATAMODEM";
        // Once the call is disconnected, the mode label shows the failure instead of the media:
        // "BUSY" here, even though the media value matches the row above.
        QTest::newRow("disconnected busy") << 0xCu << 0x20u << "BUSY";
        QTest::newRow("disconnected no dial tone") << 0x4u << 0x1000u << "";
    }
    void modeTexts()
    {
        QFETCH(uint, mediaMode);
        QFETCH(uint, failMode);
        QFETCH(QString, mode);
        WindowFixture f;
        f.form->TapiLine1->Options.AutoDropDiscCalls = 0;
        f.choose(QStringLiteral("Reception"));
        sim::IncomingCall in;
        in.callerNumber = Caller;
        in.mediaMode = mediaMode;
        const auto id = f.exchange.ring(QStringLiteral("Reception"), in);
        QTRY_VERIFY(f.rowOf(id));
        TFrameCallDisplay *row = f.rowOf(id);
        if (failMode) {
            QVERIFY(f.exchange.fail(id, failMode));
            QTRY_COMPARE(f.stateOf(id), tapi::LINECALLSTATE_DISCONNECTED);
            // The row went with OnDisconnected; show the call once more.
            row = f.form->DisplayForCall(f.call(id));
            row->UpdateDisplay();
            QCOMPARE(row->Label_State->text(), QStringLiteral("DISCONNECTED"));
        }
        QCOMPARE(row->Label_Mode->text(), mode);
    }

    // A state outside the sixteen single-bit ones is shown by its value.
    void unknownStateText()
    {
        WindowFixture f;
        f.choose(QStringLiteral("Reception"));
        const auto id = f.ring();
        QTRY_VERIFY(f.rowOf(id));
        tapi::TTapiCall *call = f.call(id);
        tapi::ProviderCallSnapshot odd = call->snapshot();
        // 0x10000 is one bit above the sixteen single-bit states 0x1 to 0x8000, so no name matches
        // it.
        odd.state = 0x10000;
        call->applySnapshot(odd, true);
        f.rowOf(id)->UpdateDisplay();
        // An unknown state is shown as LINECALLSTATE_ followed by '$' and its value in
        // hexadecimal.
        QCOMPARE(f.rowOf(id)->Label_State->text(), QStringLiteral("LINECALLSTATE_$10000"));
    }

    void outgoingCallShowsTheCalledParty()
    {
        WindowFixture f;
        f.choose(QStringLiteral("Reception"));
        const auto id = f.exchange.dialFromDesk(QStringLiteral("Reception"), QStringLiteral("0144556677"));
        QTRY_VERIFY(f.rowOf(id));
        TFrameCallDisplay *row = f.rowOf(id);
        QCOMPARE(row->Label_Number->text(), QStringLiteral("0144556677"));
        // An outgoing call hides the wide caption button and shows the called number in
        // Label_Number.
        QVERIFY(!row->SpeedButton4->isVisibleTo(row));
    }

    // Neither inbound nor outbound (origin unknown, connected): the four
    // visible labels are blanked, the wide button keeps its caption.
    void callOfUnknownDirectionIsBlanked()
    {
        WindowFixture f;
        f.choose(QStringLiteral("Reception"));
        sim::IncomingCall in;
        in.callerNumber = Caller;
        in.calledNumber = Sda;
        in.calledName = QStringLiteral("Accueil");
        in.origin = tapi::LINECALLORIGIN_UNKNOWN;
        const auto id = f.exchange.ring(QStringLiteral("Reception"), in);
        QTRY_VERIFY(f.rowOf(id));
        TFrameCallDisplay *row = f.rowOf(id);
        // While the call is offering it is still treated as inbound, so the caller's number shows.
        QCOMPARE(row->Label_Number->text(), Caller); // offering: inbound
        QVERIFY(f.exchange.pickup(id));
        QTRY_COMPARE(row->Label_State->text(), QStringLiteral("CONNECTED"));
        // Once the call is connected with an unknown origin, the row blanks these four labels.
        for (QLabel *l : { row->Label_Number, row->Label_Name, row->Label1, row->Label2 })
            QVERIFY2(l->text().isEmpty(), qPrintable(l->objectName()));
        QCOMPARE(row->SpeedButton4->text(), QStringLiteral("Accueil"));
    }

    // Picked up at the desk with "Si décroché par poste Tél." ticked: the
    // agenda page opens, once for the call, whatever the number of redraws.
    void pickupRuleOpensThePageOncePerCall_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<int>("openings");
        QTest::newRow("ticked") << true << 1;
        QTest::newRow("not ticked") << false << 0;
    }
    void pickupRuleOpensThePageOncePerCall()
    {
        QFETCH(bool, ticked);
        QFETCH(int, openings);
        WindowFixture f;
        // Check_sitel is the tick box that turns the pickup rule on.
        f.form1->Check_sitel->setChecked(ticked);
        f.choose(QStringLiteral("Reception"));
        const auto id = f.ring();
        QTRY_VERIFY(f.rowOf(id));
        TFrameCallDisplay *row = f.rowOf(id);
        QVERIFY(f.pages.isEmpty()); // offering: not yet
        QVERIFY(f.exchange.pickup(id));
        QTRY_COMPARE(row->Label_State->text(), QStringLiteral("CONNECTED"));
        // After a pickup at the desk the call still offers the answer feature, and the row still
        // opens the page only once.
        QVERIFY(row->Call->CallFeatures() & tapi::LINECALLFEATURE_ANSWER);
        // The three redraws must not open the page again.
        for (int i = 0; i < 3; ++i)
            row->UpdateDisplay();
        // A hold and unhold at the desk brings the call back to CONNECTED, which must not count as
        // a new pickup.
        QVERIFY(f.exchange.holdAtDesk(id));
        QTRY_COMPARE(f.stateOf(id), tapi::LINECALLSTATE_ONHOLD);
        QVERIFY(f.exchange.unholdAtDesk(id));
        QTRY_COMPARE(f.stateOf(id), tapi::LINECALLSTATE_CONNECTED);
        // Gives any late page opening time to arrive before the pages are counted.
        QTest::qWait(50);
        QCOMPARE(f.pages.size(), openings);
        if (ticked) {
            // The page address carries both the SDA and the caller's number as query parameters.
            QVERIFY2(
                f.pages.first().contains("sda=0499000111&number=0611223344"), qPrintable(f.pages.first()));
            // Another call picked up at the desk opens its own page.
            const auto other = f.ring(QStringLiteral("0622000000"));
            QTRY_VERIFY(f.rowOf(other));
            QVERIFY(f.exchange.pickup(other));
            // The second call adds its own page, so two in all.
            QTRY_COMPARE(f.pages.size(), 2);
            QVERIFY(f.pages.last().contains("number=0622000000"));
        }
    }
};

QTEST_MAIN(TestCallRowDisplay)
#include "tst_callrowdisplay.moc"
