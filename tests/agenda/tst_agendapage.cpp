// The wide button of a call row opens the caller's agenda page.
#include "windowfixture.h"

#include <QLineEdit>
#include <QToolButton>
#include <stdexcept>

// Clicks SpeedButton4 on call rows and checks the addresses recorded in f.pages and the lines in
// the fixture's log.
class TestAgendaPage final : public QObject
{
    Q_OBJECT
private slots:
    // Row 0 has no call: neither the button nor a direct call of Action_agendaExecute may open a
    // page or write to the log.
    void freeRowOpensNothing()
    {
        WindowFixture f;
        TFrameCallDisplay *row = f.form->CallDisplayAt(0);
        QVERIFY(!row->Call);
        row->SpeedButton4->click();
        row->Action_agendaExecute();
        QVERIFY(f.pages.isEmpty());
        QVERIFY(f.logLines().isEmpty());
    }

    void callOpensItsPage_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("page");
        // In every row sda is 0499000111, so that number comes from the fixture, not from the
        // data.
        QTest::newRow("plain")
            << "http://agenda.local:8080"
            << "0611223344"
            << "http://agenda.local:8080/cgi-bin/agenda/frame.pl?sda=0499000111&number=0611223344";
        QTest::newRow("default address")
            << "http://"
            << "0611223344"
            << "http:///cgi-bin/agenda/frame.pl?sda=0499000111&number=0611223344";
        QTest::newRow("international caller")
            << "http://a"
            << "+33 1 23"
            << "http://a/cgi-bin/agenda/frame.pl?sda=0499000111&number=%2B33%201%2023";
        // The "&" and "=" are percent-encoded, so the caller ID stays one number value and cannot
        // add a second sda parameter.
        QTest::newRow("forged caller ID")
            << "http://a"
            << "0612&sda=999"
            << "http://a/cgi-bin/agenda/frame.pl?sda=0499000111&number=0612%26sda%3D999";
    }
    void callOpensItsPage()
    {
        QFETCH(QString, server);
        QFETCH(QString, caller);
        QFETCH(QString, page);
        WindowFixture f;
        f.form1->adresse_q4->setText(server);
        f.choose(QStringLiteral("Reception"));
        const auto id = f.ring(caller);
        // The row for the ring appears later, so QTRY_VERIFY polls with the event loop running.
        QTRY_VERIFY(f.rowOf(id));
        f.rowOf(id)->SpeedButton4->click();
        QCOMPARE(f.pages, QStringList { page });
    }

    // A page that cannot be opened is one line in the activity log.
    void failureIsLogged()
    {
        WindowFixture f;
        // The opener throws; its text must come back in the log after the "Agenda page failed! "
        // prefix.
        agenda::setPageOpener([](const QString &) { throw std::runtime_error("no browser found"); });
        f.choose(QStringLiteral("Reception"));
        const auto id = f.ring();
        QTRY_VERIFY(f.rowOf(id));
        TFrameCallDisplay *row = f.rowOf(id);
        const QString caption = row->SpeedButton4->text();
        row->SpeedButton4->click();
        QCOMPARE(f.logLines(), QStringList { QStringLiteral("Agenda page failed! no browser found") });
        QCOMPARE(f.form->ListView_Log->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 3); // kind 'I'
        // A failure leaves the row as it was: the same caption, and the call still attached.
        QCOMPARE(row->SpeedButton4->text(), caption);
        QVERIFY(row->Call);
    }
};

QTEST_MAIN(TestAgendaPage)
#include "tst_agendapage.moc"
