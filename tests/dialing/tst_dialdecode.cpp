// Decoding of "delphi:" dial requests into a business code and a number.
#include "dialing/dialdecode.h"

#include <QTest>

using dialing::DialPrefixSettings;

// Table-driven checks of dialing::ExtractField and dialing::decodeDialRequest: each *_data slot
// fills rows, and the matching slot reads them back with QFETCH and compares them with the
// function's result. ExtractField is checked for field numbering and separator handling.
// decodeDialRequest gets a skip length of 7, and its prefix settings are built from each row's two
// flags. A last pair of slots checks that requests with nothing left after the scheme give no
// value at all.
class TestDialDecode final : public QObject
{
    Q_OBJECT
private slots:
    void extractField_data();
    void extractField();
    void decode_data();
    void decode();
    void emptyPayloadIsDropped_data();
    void emptyPayloadIsDropped();
};

// Fields are counted from 1 and each must end at a separator, so "0123|42" holds just one field.
// Index 0 and any index past the last field both give an empty string.
void TestDialDecode::extractField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("field");

    QTest::newRow("first") << "0123|42|" << 1 << "0123";
    QTest::newRow("second") << "0123|42|" << 2 << "42";
    QTest::newRow("missing") << "0123|42|" << 3 << "";
    QTest::newRow("after last separator is no field") << "0123|42" << 2 << "";
    QTest::newRow("empty field between separators") << "a||c|" << 2 << "";
    QTest::newRow("nothing trimmed") << " a |b|" << 1 << " a ";
    QTest::newRow("index 0") << "a|b|" << 0 << "";
}

void TestDialDecode::extractField()
{
    QFETCH(QString, text);
    QFETCH(int, index);
    QFETCH(QString, field);
    QCOMPARE(dialing::ExtractField(text, QLatin1Char('|'), index), field);
}

void TestDialDecode::decode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("check0");
    QTest::addColumn<bool>("checkMasque");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("patient");

    // The agenda's own examples, with both prefixes in use and then without.
    QTest::newRow("plain, %20 between digits") << "delphi:01%2023%2045%2067%2089|42" << true << true << "42"
                                               << "00123456789" << false;
    // Worked case: after the first 7 characters, "p:" marks a patient and is removed. The dots go,
    // leaving 0123456789, and "0" then "3651" are put in front, giving 036510123456789. A
    // patient's code is field 3 ("4.2" cleaned to "42"), while a plain request takes field 2.
    QTest::newRow("patient, dots, field 2 unused") << "delphi:p:01.23.45.67.89|7|4.2" << true << true << "42"
                                                   << "036510123456789" << true;
    QTest::newRow("plain, no field 2") << "delphi:0123456789" << true << true << ""
                                       << "00123456789" << false;
    // Only a lower-case or mixed "p:" start counts here, so the payload stays whole and just gets
    // the outside prefix: "0" + "P:0123456789".
    QTest::newRow("upper-case P is plain") << "delphi:P:0123456789|42" << true << true << "42"
                                           << "0P:0123456789" << false;
    QTest::newRow("plain, no prefix") << "delphi:01%2023%2045%2067%2089|42" << false << false << "42"
                                      << "0123456789" << false;
    QTest::newRow("patient, no prefix") << "delphi:p:01.23.45.67.89|7|4.2" << false << false << "42"
                                        << "0123456789" << true;

    // Each prefix on its own; the hiding code is for patients only.
    QTest::newRow("patient, outside prefix only") << "delphi:p:0123|7|42" << true << false << "42"
                                                  << "00123" << true;
    QTest::newRow("patient, hiding code only") << "delphi:p:0123|7|42" << false << true << "42"
                                               << "36510123" << true;
    QTest::newRow("plain never gets the hiding code") << "delphi:0123|42" << false << true << "42"
                                                      << "0123" << false;

    // The scheme is skipped by length, not compared.
    QTest::newRow("upper-case scheme") << "DELPHI:0123456789|5" << true << false << "5"
                                       << "00123456789" << false;
    QTest::newRow("any seven characters") << "xxxxxxx0123456789|5" << true << false << "5"
                                          << "00123456789" << false;

    // Fields.
    QTest::newRow("surplus fields ignored") << "delphi:0123456789|5|6|7" << false << false << "5"
                                            << "0123456789" << false;
    QTest::newRow("trailing bar reads as missing field") << "delphi:0123456789|" << false << false << ""
                                                         << "0123456789" << false;
    QTest::newRow("patient with one field") << "delphi:p:0123456789" << true << true << ""
                                            << "036510123456789" << true;
    QTest::newRow("patient p without colon stays") << "delphi:p0123|7|42" << true << true << "42"
                                                   << "03651p0123" << true;
    QTest::newRow("patient, every p: removed, any case") << "delphi:p:01P:23p:|7|42" << false << false << "42"
                                                         << "0123" << true;
    // Removing "p:" once from "pp::0123" leaves a new "p:" in front, and it is not removed again.
    QTest::newRow("p: removal is one pass") << "delphi:pp::0123|7|42" << false << false << "42"
                                            << "p:0123" << true;
    // A browser hands the link over with "|" escaped as %7C; no other escape
    // but %20 is decoded.
    QTest::newRow("browser-escaped bar separates")
        << "delphi:p:01.23.45.67.89%7C7%7c4.2" << true << true << "42"
        << "036510123456789" << true;
    // Only %20 is decoded here; %2E and %32 pass through, in the number and in the code alike.
    QTest::newRow("other escapes stay") << "delphi:01%2E23%2e45|4%32" << false << false << "4%32"
                                        << "01%2E23%2e45" << false;
    // The payload is not empty because it holds "|42", so the request is kept and the empty number
    // still gets the "0" prefix.
    QTest::newRow("empty number, prefix still added") << "delphi:|42" << true << false << "42"
                                                      << "0" << false;

    // Cleaning: three passes in order, each left to right, never rescanned.
    QTest::newRow("blanks and dots in the code") << "delphi:01 23|4. 2" << false << false << "42"
                                                 << "0123" << false;
    // The %20 pass removes the "%20" at characters 1 to 3 of "%%2020123". The leftover "%" and
    // "20123" then join into a new "%20" that is never removed.
    QTest::newRow("removal joins %%2020 into %20") << "delphi:%%2020123" << false << false << ""
                                                   << "%20123" << false;
    // The %20 pass finds nothing in "01%2 0.23". The blank pass then makes "01%20.23", and after
    // the dots go the number is "01%2023".
    QTest::newRow("blank pass runs after the %20 pass") << "delphi:01%2 0.23" << false << false << ""
                                                        << "01%2023" << false;
    // The leading blank is cleaned away before the patient test, so " p:" still marks a patient.
    QTest::newRow("cleaning may reveal a leading p") << "delphi: p:0123|7|42" << false << false << "42"
                                                     << "0123" << true;
}

void TestDialDecode::decode()
{
    QFETCH(QString, text);
    QFETCH(bool, check0);
    QFETCH(bool, checkMasque);
    QFETCH(QString, code);
    QFETCH(QString, number);
    QFETCH(bool, patient);

    // The row flags switch the two prefixes on and off, while their texts stay "0" and "3651".
    // This is why those digits lead the expected numbers.
    const DialPrefixSettings settings { check0, QStringLiteral("0"), checkMasque, QStringLiteral("3651") };
    // 7 is the length of "delphi:", skipped without being compared.
    const auto decoded = dialing::decodeDialRequest(text, 7, settings);
    QVERIFY(decoded.has_value());
    QCOMPARE(decoded->businessCode, code);
    QCOMPARE(decoded->number, number);
    QCOMPARE(decoded->patient, patient);
}

void TestDialDecode::emptyPayloadIsDropped_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << "";
    QTest::newRow("shorter than the scheme") << "delph";
    QTest::newRow("scheme only") << "delphi:";
    // Cleaning removes every blank, %20 and dot, so nothing is left to decode.
    QTest::newRow("only blanks, %20 and dots") << "delphi: %20.%20 ..";
}

void TestDialDecode::emptyPayloadIsDropped()
{
    QFETCH(QString, text);
    // Both prefixes are on, so an empty payload is shown to be dropped rather than dialed as a
    // bare prefix.
    const DialPrefixSettings settings { true, QStringLiteral("0"), true, QStringLiteral("3651") };
    QVERIFY(!dialing::decodeDialRequest(text, 7, settings).has_value());
}

QTEST_APPLESS_MAIN(TestDialDecode)
#include "tst_dialdecode.moc"
