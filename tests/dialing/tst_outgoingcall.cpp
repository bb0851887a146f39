// The outgoing call sequence against the simulated exchange: what reaches the
// exchange, in which order and with which pauses, and what the user is asked
// and told.
#include "app/prompts.h"
#include "dialing/outgoingcall.h"
#include "simexchange/simexchange.h"
#include "simexchange/simprovider.h"
#include "tapi/deviceregistry.h"
#include "tapi/tapiline.h"

#include <QElapsedTimer>
#include <QTest>
#include <climits>
#include <memory>

using dialing::OutgoingCallSettings;
using tapi::RequestKind;

// This lets OutgoingCallSettings be a column type in the QTest data tables.
Q_DECLARE_METATYPE(OutgoingCallSettings)

namespace
{

const QString Desk = QStringLiteral("Dialing desk");

// A simulated line of a private exchange, opened, with an empty request log.
struct OpenLine {
    sim::SimExchange exchange;
    tapi::DeviceRegistry registry;
    std::unique_ptr<tapi::TTapiLine> line;

    // With open set to false, the line is named but not activated; the failure rows use this when
    // no line is open.
    explicit OpenLine(bool open = true)
    {
        sim::addSimulatedLine(registry, &exchange, Desk);
        line = std::make_unique<tapi::TTapiLine>(nullptr, &registry);
        line->setDeviceName(Desk);
        if (open)
            line->setActive(true);
        // The log is cleared after opening so that each test starts from an empty log.
        exchange.clearRequestLog();
        prompts::clearScript();
        prompts::clearHistory();
    }
    ~OpenLine()
    {
        line.reset(); // the line goes before the exchange
        prompts::clearScript();
    }

    // The requests about calls that reached the desk: "MakeCall:<digits>",
    // "Dial:<digits>", "Drop", ..., with " refused" when they failed.
    QList<sim::SimRequestRecord> callRequests() const
    {
        QList<sim::SimRequestRecord> records;
        for (const auto &r : exchange.requestLog()) {
            // Only this desk's requests count, minus the Open and SetOwner requests of line
            // handling.
            if (r.desk == Desk && r.kind != RequestKind::Open && r.kind != RequestKind::SetOwner)
                records << r;
        }
        return records;
    }
    QStringList callRequestTexts() const
    {
        QStringList texts;
        for (const auto &r : callRequests()) {
            QString text;
            switch (r.kind) {
            case RequestKind::MakeCall:
                text = QStringLiteral("MakeCall:") + r.text;
                break;
            case RequestKind::Dial:
                text = QStringLiteral("Dial:") + r.text;
                break;
            case RequestKind::Drop:
                text = QStringLiteral("Drop");
                break;
            default:
                // Any other kind shows as its number, so an unexpected request makes the
                // comparison fail visibly.
                text = QStringLiteral("other %1").arg(int(r.kind));
            }
            // Every outcome other than ok is marked refused, such as the LINEERR_OPERATIONFAILED
            // given to refuseNext.
            if (r.outcome != QLatin1String("ok"))
                text += QStringLiteral(" refused");
            texts << text;
        }
        return texts;
    }
};

// These are the default settings. The rows expect an empty MakeCall followed by the number in its
// own Dial, with no business code and no entry code.
OutgoingCallSettings stepByStep()
{
    return OutgoingCallSettings {};
}
// direct sends code and number in a single MakeCall. withCode decides whether the business code is
// part of it.
OutgoingCallSettings oneStep(bool withCode)
{
    OutgoingCallSettings s;
    s.direct = true;
    s.dialBusinessCode = withCode;
    return s;
}
// The entry code is 66, dialed step by step before the business code. When pauseAroundCode is set,
// the pauses rows expect pauseBeforeCode and pauseAfterCode as seconds before Dial:42 and before
// the number. They expect a wait after the entry code of 500 ms for a before-value of 1 and 1000
// ms for 2.
OutgoingCallSettings entryCodeAndPauses(int before, int after, bool pauseAroundCode = true)
{
    OutgoingCallSettings s;
    s.dialBusinessCode = true;
    s.dialEntryCode = true;
    s.entryCode = QStringLiteral("66");
    s.pauseAroundCode = pauseAroundCode;
    s.pauseBeforeCode = before;
    s.pauseAfterCode = after;
    return s;
}

} // namespace

class TestOutgoingCall final : public QObject
{
    Q_OBJECT
private slots:
    void sequence_data();
    void sequence();
    void pauses_data();
    void pauses();
    void noAnswerDialsNothing();
    void failures_data();
    void failures();
};

void TestOutgoingCall::sequence_data()
{
    QTest::addColumn<OutgoingCallSettings>("settings");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("requests");

    // The business code goes first: 42 and 00123456789 give 4200123456789.
    QTest::newRow("one step with business code")
        << oneStep(true) << "42"
        << "Voulez-vous appeler le numéro 42 - 00123456789 ?" << QStringList { "MakeCall:4200123456789" };
    // Without dialBusinessCode, the code passed in is dropped from the question as well as from
    // the dial text.
    QTest::newRow("one step, business code not in use")
        << oneStep(false) << "42"
        << "Voulez-vous appeler le numéro  - 00123456789 ?" << QStringList { "MakeCall:00123456789" };
    // direct takes precedence over the entry code and the pauses: one MakeCall goes out, with no
    // 66 in it.
    QTest::newRow("one step ignores entry code") <<
        [] {
            auto s = entryCodeAndPauses(3, 3);
            s.direct = true;
            return s;
        }() << "42"
                                                 << "Voulez-vous appeler le numéro 42 - 00123456789 ?"
                                                 << QStringList { "MakeCall:4200123456789" };
    // An empty code in step-by-step mode still yields one empty MakeCall and one Dial of the
    // number.
    QTest::newRow("step by step, nothing but the number") << stepByStep() << ""
                                                          << "Voulez-vous appeler le numéro  - 00123456789 ?"
                                                          << QStringList { "MakeCall:", "Dial:00123456789" };
    QTest::newRow("step by step, business code not in use")
        << stepByStep() << "42"
        << "Voulez-vous appeler le numéro  - 00123456789 ?"
        << QStringList { "MakeCall:", "Dial:00123456789" };
    // An empty Dial separates the entry code 66 from the business code.
    QTest::newRow("step by step, entry code and business code")
        << entryCodeAndPauses(0, 0) << "42"
        << "Voulez-vous appeler le numéro 42 - 00123456789 ?"
        << QStringList { "MakeCall:", "Dial:66", "Dial:", "Dial:42", "Dial:00123456789" };
    // Without a business code, only its Dial is left out; the empty Dial after 66 stays.
    QTest::newRow("step by step, entry code, no business code")
        << entryCodeAndPauses(0, 0) << ""
        << "Voulez-vous appeler le numéro  - 00123456789 ?"
        << QStringList { "MakeCall:", "Dial:66", "Dial:", "Dial:00123456789" };
}

void TestOutgoingCall::sequence()
{
    QFETCH(OutgoingCallSettings, settings);
    QFETCH(QString, code);
    QFETCH(QString, question);
    QFETCH(QStringList, requests);

    OpenLine fixture;
    // Answers yes to the confirmation so that the call goes ahead.
    prompts::scriptAnswer({ true, {} });
    dialing::placeOutgoingCall(nullptr, *fixture.line, settings, code, QStringLiteral("00123456789"));

    QCOMPARE(prompts::history(), QStringList { QStringLiteral("question: ") + question });
    QCOMPARE(fixture.callRequestTexts(), requests);
}

void TestOutgoingCall::pauses_data()
{
    QTest::addColumn<OutgoingCallSettings>("settings");
    QTest::addColumn<QList<int>>("gaps"); // ms before "Dial:", "Dial:42", "Dial:<number>"

    QTest::newRow("pauses around the business code")
        << entryCodeAndPauses(1, 2) << QList<int> { 500, 1000, 2000 };
    QTest::newRow("entry code pause without the others")
        << entryCodeAndPauses(2, 5, false) << QList<int> { 1000, 0, 0 };
    // Negative pauses, down to INT_MIN, must give no wait at all.
    QTest::newRow("negative pauses wait nothing")
        << entryCodeAndPauses(-5, INT_MIN) << QList<int> { 0, 0, 0 };
}

void TestOutgoingCall::pauses()
{
    QFETCH(OutgoingCallSettings, settings);
    QFETCH(QList<int>, gaps);

    OpenLine fixture;
    prompts::scriptAnswer({ true, {} });
    dialing::placeOutgoingCall(
        nullptr, *fixture.line, settings, QStringLiteral("42"), QStringLiteral("00123456789"));

    // The sequence is checked first so that the record indexes used below belong to the expected
    // requests.
    QCOMPARE(fixture.callRequestTexts(),
        (QStringList { "MakeCall:", "Dial:66", "Dial:", "Dial:42", "Dial:00123456789" }));
    const auto records = fixture.callRequests();
    for (int i = 0; i < gaps.size(); ++i) {
        // records[0] is the MakeCall. Gap 0 runs from Dial:66 to the empty Dial, gap 1 to Dial:42,
        // and gap 2 to the number. For an expected 1000 ms, anything from 995 to 1399 ms passes.
        const qint64 gap = records[i + 1].time.msecsTo(records[i + 2].time);
        // A pause is a lower bound; without one the requests follow at once.
        QVERIFY2(gap >= gaps[i] - 5 && gap < gaps[i] + 400,
            qPrintable(QStringLiteral("gap %1: %2 ms, expected %3 ms").arg(i).arg(gap).arg(gaps[i])));
    }
}

void TestOutgoingCall::noAnswerDialsNothing()
{
    OpenLine fixture;
    // The no answer still leaves the question in the history, but no request reaches the exchange.
    prompts::scriptAnswer({ false, {} });
    dialing::placeOutgoingCall(nullptr, *fixture.line, entryCodeAndPauses(1, 1), QStringLiteral("42"),
        QStringLiteral("00123456789"));

    QCOMPARE(
        prompts::history(), QStringList { "question: Voulez-vous appeler le numéro 42 - 00123456789 ?" });
    QCOMPARE(fixture.callRequestTexts(), QStringList {});
}

void TestOutgoingCall::failures_data()
{
    QTest::addColumn<bool>("lineOpen");
    QTest::addColumn<OutgoingCallSettings>("settings");
    QTest::addColumn<int>("refusedKind"); // -1: none
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QString>("message");

    // With no open line, nothing reaches the exchange. The error names the joined dial text in
    // one-step mode and the bare number in step-by-step mode.
    QTest::newRow("no line open, one step: the dial text is named")
        << false << oneStep(true) << -1 << QStringList {} << "Erreur sur appel 4200123456789";
    QTest::newRow("no line open, step by step: the number is named")
        << false << entryCodeAndPauses(0, 0) << -1 << QStringList {} << "Erreur sur appel 00123456789";
    QTest::newRow("MakeCall refused by the exchange")
        << true << oneStep(true) << int(RequestKind::MakeCall)
        << QStringList { "MakeCall:4200123456789 refused" } << "Erreur sur appel 4200123456789";
    // A refused Dial of the business code stops the sequence: the number is not dialed and no Drop
    // follows.
    QTest::newRow("business code refused: number not dialed, call left as it is")
        << true <<
        [] {
            auto s = stepByStep();
            s.dialBusinessCode = true;
            return s;
        }()
        << int(RequestKind::Dial) << QStringList { "MakeCall:", "Dial:42 refused" }
        << "Erreur sur appel 00123456789";
}

void TestOutgoingCall::failures()
{
    QFETCH(bool, lineOpen);
    QFETCH(OutgoingCallSettings, settings);
    QFETCH(int, refusedKind);
    QFETCH(QStringList, requests);
    QFETCH(QString, message);

    OpenLine fixture(lineOpen);
    // Makes the exchange fail the next request of that kind with the given error.
    if (refusedKind >= 0)
        fixture.exchange.refuseNext(RequestKind(refusedKind), QStringLiteral("LINEERR_OPERATIONFAILED"));
    prompts::scriptAnswer({ true, {} });
    prompts::scriptAnswer({ true, {} }); // the OK of the message
    dialing::placeOutgoingCall(
        nullptr, *fixture.line, settings, QStringLiteral("42"), QStringLiteral("00123456789"));

    QCOMPARE(fixture.callRequestTexts(), requests);
    const QStringList history = prompts::history();
    // There are exactly two entries: the confirmation question and the error message.
    QCOMPARE(history.size(), 2);
    QCOMPARE(history.last(), QStringLiteral("message: ") + message);
}

QTEST_MAIN(TestOutgoingCall)
#include "tst_outgoingcall.moc"
