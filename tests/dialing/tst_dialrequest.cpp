// A dial request received by the main window: decoded with the settings of
// the configuration window as they are at that moment, confirmed, dialed.
#include "app/mainform.h"
#include "app/prompts.h"
#include "config/form1.h"
#include "simexchange/simexchange.h"
#include "simexchange/simprovider.h"
#include "tapi/deviceregistry.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <memory>

namespace
{

const QString Desk = QStringLiteral("Agenda desk");

struct MainWindow {
    sim::SimExchange exchange;
    tapi::DeviceRegistry registry;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TForm1> form1;

    MainWindow()
    {
        sim::addSimulatedLine(registry, &exchange, Desk);
        form = std::make_unique<TMainForm>(&registry);
        form1 = std::make_unique<TForm1>();
        form->setForm1(form1.get());
        // Timer2 is stopped so that it cannot fire while a test runs.
        form->Timer2->stop();
        form->SelectLine(Desk);
        // These are cleared after the line is selected, so the log, the prompt script and the
        // history hold only what the test itself causes.
        exchange.clearRequestLog();
        prompts::clearScript();
        prompts::clearHistory();
    }
    ~MainWindow()
    {
        form.reset(); // the line goes before the exchange
        prompts::clearScript();
    }

    // "MakeCall:<digits>" and "Dial:<digits>" as the exchange received them.
    QStringList dialRequests() const
    {
        // Only MakeCall and Dial requests are kept, so opening the line and any other request
        // never reach the comparisons.
        QStringList texts;
        for (const auto &r : exchange.requestLog()) {
            if (r.kind == tapi::RequestKind::MakeCall)
                texts << QStringLiteral("MakeCall:") + r.text;
            else if (r.kind == tapi::RequestKind::Dial)
                texts << QStringLiteral("Dial:") + r.text;
        }
        return texts;
    }
};

} // namespace

class TestDialRequest final : public QObject
{
    Q_OBJECT
private slots:
    void received_data();
    void received();
    void emptyRequestAsksNothing();
    void settingsAreReadForEachRequest();
};

// Both rows run with the same settings in received(), and only direct differs. The expected
// questions show that the dots and %20 blanks are dropped from 0123456789 and that the 9 of
// edit_zero goes in front. The 4.2 is read as business code 42. The #31# of edit_3651 appears only
// in the row with the p: prefix.
void TestDialRequest::received_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("direct");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("requests");

    // Prefix texts other than the defaults show where each one comes from.
    QTest::newRow("patient, step by step")
        << "delphi:p:01.23.45.67.89|7|4.2" << false << "Voulez-vous appeler le numéro 42 - 9#31#0123456789 ?"
        << QStringList { "MakeCall:", "Dial:42", "Dial:9#31#0123456789" };
    // With direct checked, code and number go out joined in one MakeCall: 42 and 90123456789 give
    // 4290123456789. The other row sends an empty MakeCall and then dials each part in its own
    // Dial.
    QTest::newRow("plain, one step") << "delphi:01%2023%2045%2067%2089|42" << true
                                     << "Voulez-vous appeler le numéro 42 - 90123456789 ?"
                                     << QStringList { "MakeCall:4290123456789" };
}

void TestDialRequest::received()
{
    QFETCH(QString, text);
    QFETCH(bool, direct);
    QFETCH(QString, question);
    QFETCH(QStringList, requests);

    MainWindow window;
    window.form1->Check_0->setChecked(true);
    window.form1->edit_zero->setText(QStringLiteral("9"));
    window.form1->Check_masque->setChecked(true);
    window.form1->edit_3651->setText(QStringLiteral("#31#"));
    window.form1->Check_codea->setChecked(true);
    window.form1->Check_direct->setChecked(direct);
    // One yes, for the confirmation question that comes before dialing.
    prompts::scriptAnswer({ true, {} });

    window.form->WMDialRequest(text);

    // There is exactly one question: the request was confirmed once, and nothing else was shown.
    QCOMPARE(prompts::history(), QStringList { QStringLiteral("question: ") + question });
    QCOMPARE(window.dialRequests(), requests);
}

void TestDialRequest::emptyRequestAsksNothing()
{
    MainWindow window;
    window.form1->Check_0->setChecked(true);
    // Blanks and dots alone decode to no number, so nothing is asked, and no answer is scripted
    // for it.
    window.form->WMDialRequest(QStringLiteral("delphi: %20..%20"));
    QCOMPARE(prompts::history(), QStringList {});
    QCOMPARE(window.dialRequests(), QStringList {});
}

// The same form handles two equal requests. Checking Check_0 and Check_codea between them changes
// only the second call, so the settings are read when each request arrives. The first call dials
// the bare number. The second adds Dial:42 and puts the 0 that edit_zero holds by default in front
// of the number.
void TestDialRequest::settingsAreReadForEachRequest()
{
    MainWindow window;
    prompts::scriptAnswer({ true, {} });
    window.form->WMDialRequest(QStringLiteral("delphi:0123456789|42"));
    window.form1->Check_0->setChecked(true);
    window.form1->Check_codea->setChecked(true);
    prompts::scriptAnswer({ true, {} });
    window.form->WMDialRequest(QStringLiteral("delphi:0123456789|42"));

    QCOMPARE(window.dialRequests(),
        (QStringList { "MakeCall:", "Dial:0123456789", "MakeCall:", "Dial:42", "Dial:00123456789" }));
}

QTEST_MAIN(TestDialRequest)
#include "tst_dialrequest.moc"
