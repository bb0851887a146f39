// The main window: its two faces and their heights, the sweep timer, the
// transparency, the start-up list refresh and the catch point for exceptions.
#include "windowfixture.h"

#include <QAction>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

namespace
{
bool shown(const QWidget *w)
{
    return !w->isHidden();
}
} // namespace

class TestMainWindow final : public QObject
{
    Q_OBJECT

private slots:
    void startsOnTheOptionsFace()
    {
        WindowFixture f;
        TMainForm &w = *f.form;
        QCOMPARE(w.objectName(), QStringLiteral("MainForm"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Ringlet"));
        QVERIFY(w.windowFlags().testFlag(Qt::Tool));
        QVERIFY(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(w.testAttribute(Qt::WA_QuitOnClose));
        QCOMPARE(w.Height(), 124);
        QVERIFY(shown(w.Panel2));
        QVERIFY(!shown(w.Panel1));
        QVERIFY(!shown(w.Panel_Calls));
        QVERIFY(!shown(w.Label5));
        QVERIFY(!shown(w.PageControl1));
        QCOMPARE(w.Image1->toolTip(), QStringLiteral("Afficher les options"));
        QCOMPARE(w.Image1->cursor().shape(), Qt::PointingHandCursor);

        // The line list: "- Aucun -" then the devices, nothing chosen, no line open.
        QStringList entries;
        for (int i = 0; i < w.ComboBox_Line->count(); ++i)
            entries << w.ComboBox_Line->itemText(i);
        QCOMPARE(entries, QStringList({ "- Aucun -", "Reception", "Office" }));
        QCOMPARE(w.ComboBox_Line->currentIndex(), -1);
        QVERIFY(!w.TapiLine1->Active());
        QCOMPARE(w.TapiLine1->MediaModes, 0x16u);
        QVERIFY(w.TapiLine1->Privileges.Monitor && !w.TapiLine1->Privileges.Owner);

        // The hidden calls panel already holds one free row with its actions off.
        QCOMPARE(w.CallDisplayCount(), 1);
        TFrameCallDisplay *row = w.CallDisplayAt(0);
        QVERIFY(row->Call.isNull());
        QVERIFY(!row->Action_AnswerCall->isEnabled());
        QVERIFY(!row->Action_HoldCall->isEnabled());
        QVERIFY(row->Action_agenda->isEnabled());
        QCOMPARE(w.CallDisplayAt(1), nullptr);

        QVERIFY(w.Timer1->isActive());
        QCOMPARE(w.Timer1->interval(), 30000);
        QCOMPARE(UrlPrefix, QStringLiteral("delphi:"));
    }

    // ok -> calls face; picture -> options face; ok again. The sweep stops at
    // the first visit of the options face by the picture, for good.
    void facesSetTheirHeights()
    {
        WindowFixture f;
        TMainForm &w = *f.form;
        w.Button2->click();
        QCOMPARE(w.Height(), 77);
        QVERIFY(shown(w.Panel1) && shown(w.Panel_Calls) && !shown(w.Panel2));
        // The free row fills the top of the calls panel, right under the header.
        QCOMPARE(w.Panel_Calls->y(), 14);
        QCOMPARE(w.CallDisplayAt(0)->geometry(), QRect(0, 0, w.Panel_Calls->width(), 32));

        QTest::mouseClick(w.Image1, Qt::LeftButton);
        QCOMPARE(w.Height(), 117);
        QVERIFY(!shown(w.Panel1) && !shown(w.Panel_Calls) && shown(w.Panel2));
        QVERIFY(!w.Timer1->isActive());

        w.Button2->click();
        QCOMPARE(w.Height(), 77);
        QVERIFY(!w.Timer1->isActive());
    }

    void sweepWithoutCallsRemovesTheFreeRow()
    {
        WindowFixture f;
        TMainForm &w = *f.form;
        w.Timer1Timer();
        QCOMPARE(w.CallDisplayCount(), 0);
        QCOMPARE(w.Height(), 92);
        w.Timer1Timer(); // nothing left: no change
        QCOMPARE(w.Height(), 92);
        w.Button2->click();
        QCOMPARE(w.Height(), 45);
    }

    void transparency()
    {
        WindowFixture f;
        TMainForm &w = *f.form;
        QCOMPARE(w.AlphaBlendValue(), 255);
        QCOMPARE(w.TrackBar1->minimum(), 60);
        QCOMPARE(w.TrackBar1->maximum(), 255);
        w.TrackBar1->setValue(w.TrackBar1->minimum());
        QCOMPARE(w.AlphaBlendValue(), 60);
        QCOMPARE(w.windowOpacity(), 60 / 255.0);
        QCOMPARE(w.Label4->text(), QStringLiteral("60"));

        w.Button2->click();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // A press on a row stays with the row.
        TFrameCallDisplay *row = w.CallDisplayAt(0);
        QTest::mousePress(row->Label_Number, Qt::LeftButton);
        QCOMPARE(w.AlphaBlendValue(), 60);
        // A press on the empty part of the panel makes the window opaque.
        QTest::mousePress(w.Panel_Calls, Qt::LeftButton, {}, QPoint(10, w.Panel_Calls->height() - 3));
        QCOMPARE(w.AlphaBlendValue(), 255);
        QCOMPARE(w.windowOpacity(), 1.0);
        QCOMPARE(w.TrackBar1->value(), 60);
        QCOMPARE(w.Label4->text(), QStringLiteral("60"));
        // The next slider change applies the slider again.
        w.TrackBar1->setValue(61);
        QCOMPARE(w.AlphaBlendValue(), 61);
    }

    // A device that cannot be opened: no dialog, the message in the hidden
    // status label, the list shows the device, the rows keep no call and the
    // height is not set to 117.
    void failureToOpenEndsInTheStatusLabel()
    {
        WindowFixture f(true);
        TMainForm &w = *f.form;
        f.choose(QStringLiteral("Broken"));
        QVERIFY(!w.Label5->text().isEmpty());
        QVERIFY(w.Label5->text() != QStringLiteral("Label5"));
        QVERIFY(!shown(w.Label5));
        QCOMPARE(w.ComboBox_Line->currentText(), QStringLiteral("Broken"));
        QVERIFY(!w.TapiLine1->Active());
        QCOMPARE(w.Height(), 124);
        QCOMPARE(w.CallDisplayCount(), 1);
        QVERIFY(w.CallDisplayAt(0)->Call.isNull());

        // Any exception of a window handler ends there too, and the window goes on.
        w.runHandler([] { throw std::runtime_error("list download failed"); });
        QCOMPARE(w.Label5->text(), QStringLiteral("list download failed"));
        f.choose(QStringLiteral("Reception"));
        QVERIFY(w.TapiLine1->Active());
        QCOMPARE(w.Height(), 117);
    }

    void startUpListRefreshPressesRafraichirOnce()
    {
        WindowFixture f;
        QSignalSpy clicks(f.form1->Button2, &QPushButton::clicked);
        f.form->Timer2->start(); // as at start (the fixture had stopped it)
        QCOMPARE(f.form->Timer2->interval(), 1000);
        QTRY_COMPARE_WITH_TIMEOUT(clicks.size(), 1, 3000);
        QTest::qWait(1300);
        QCOMPARE(clicks.size(), 1);
    }

    void configurationButtonShowsTheConfigurationWindow()
    {
        WindowFixture f;
        QVERIFY(!f.form1->isVisible());
        f.form->Button3->click();
        QVERIFY(f.form1->isVisible());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
