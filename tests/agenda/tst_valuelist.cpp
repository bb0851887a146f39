// Loading name=value lists and looking names up in them.
#include "agenda/valuelist.h"

#include <QTemporaryDir>
#include <QTest>

class TestValueList final : public QObject
{
    Q_OBJECT
private slots:
    // Every break ends a line, a break at the very end adds no empty line, and blank lines between
    // breaks are kept as empty strings.
    void splitsLines_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QByteArray() << QStringList();
        QTest::newRow("CR LF") << QByteArray("a=1\r\nb=2\r\n") << QStringList { "a=1", "b=2" };
        QTest::newRow("LF, no final break") << QByteArray("a=1\nb=2") << QStringList { "a=1", "b=2" };
        QTest::newRow("CR") << QByteArray("a=1\rb=2\r") << QStringList { "a=1", "b=2" };
        // Traced: "\r\n" is one break after "a=1", "\n" gives an empty line, "b=2" ends at "\r",
        // the next "\r" gives another empty line, and the final "c" counts although no break
        // follows it.
        QTest::newRow("mixed, blank lines kept")
            << QByteArray("a=1\r\n\nb=2\r\rc") << QStringList { "a=1", "", "b=2", "", "c" };
        // Only CR followed by LF joins into one break; LF followed by CR is two breaks, so an
        // empty line sits between "a" and "b".
        QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringList { "a", "", "b" };
        // A body that is only one break yields one empty line, while the empty body above yields
        // none.
        QTest::newRow("lone break") << QByteArray("\r\n") << QStringList { "" };
    }
    void splitsLines()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, lines);
        TValueList list;
        list.setContent(body);
        QCOMPARE(list.lines(), lines);
        // count() is checked against the same expected list, so blank lines count as lines too.
        QCOMPARE(list.count(), lines.size());
    }

    // The whole body is decoded either as UTF-8 or, as the rows below expect, entirely as
    // Windows-1252 when any part of it is invalid UTF-8; a leading UTF-8 byte-order mark is
    // dropped.
    void decodes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTF-8") << QByteArray("LEF\xc3\x88VRE \xe2\x82\xac") << QStringLiteral(u"LEFÈVRE €");
        QTest::newRow("UTF-8 byte-order mark dropped") << QByteArray("\xef\xbb\xbf"
                                                                     "a=1")
                                                       << QStringLiteral("a=1");
        QTest::newRow("Windows-1252") << QByteArray("LEF\xc8VRE \x80 \x9c") << QStringLiteral(u"LEFÈVRE € œ");
        // Bytes that Windows-1252 leaves undefined are expected as the code points of the same
        // value, not as replacement characters.
        QTest::newRow("undefined 1252 bytes")
            << QByteArray("\x81\x8d\x8f\x90\x9d") << QStringLiteral(u"\u0081\u008d\u008f\u0090\u009d");
        // Each of these is invalid UTF-8, so the whole body is Windows-1252.
        QTest::newRow("cut sequence at the end") << QByteArray("\xc3\xa9\xc3") << QStringLiteral(u"Ã©Ã");
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << QStringLiteral(u"À¯");
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << QStringLiteral(u"í\u00a0€");
        QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << QStringLiteral(u"ô\u0090€€");
    }
    void decodes()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        // decode() is static, so it is tested without any loaded list.
        QCOMPARE(TValueList::decode(body), text);
    }

    // All but the last two rows share one list. The expected rules: a line splits at its first
    // '=', names are compared whole with only ASCII case ignored, the first line with a name wins,
    // and a miss or an empty value both give an empty string.
    void looksUp_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        const QByteArray list = "0612345678=DUPONT Jean\r\n"
                                "sip:Alice@x=Alice\r\n"
                                "0612345678=second DUPONT\r\n"
                                "SIP:alice@X=Alice again\r\n"
                                "no separator here\r\n"
                                "0699=a=b\r\n"
                                "0700=\r\n"
                                "0700=not the first\r\n"
                                "=anonymous\r\n"
                                "\xc3\x89T\xc3\x89=summer\r\n";
        QTest::newRow("hit") << list << "0612345678"
                             << "DUPONT Jean";
        // Same key as "hit": the later "second DUPONT" line must not replace the first.
        QTest::newRow("first of duplicates") << list << "0612345678"
                                             << "DUPONT Jean";
        QTest::newRow("case ignored") << list << "SIP:ALICE@X"
                                      << "Alice";
        // "SIP:alice@X" differs from the earlier line only in case, so it is a duplicate and
        // "Alice" stays.
        QTest::newRow("case-only duplicate: first wins") << list << "sip:alice@x"
                                                         << "Alice";
        QTest::newRow("miss") << list << "0600000000"
                              << "";
        QTest::newRow("prefix is no match") << list << "061234567"
                                            << "";
        // A line without '=' makes no entry, not even under its whole text.
        QTest::newRow("line without =") << list << "no separator here"
                                        << "";
        QTest::newRow("value keeps later =") << list << "0699"
                                             << "a=b";
        QTest::newRow("empty value is a match") << list << "0700"
                                                << "";
        // The line "=anonymous" holds an empty name, which an empty key finds.
        QTest::newRow("empty name") << list << ""
                                    << "anonymous";
        QTest::newRow("non-ASCII compared exactly") << list << QStringLiteral(u"ÉTÉ") << "summer";
        // É and é differ outside ASCII, so no folding applies and the lookup misses; in the next
        // row only the ASCII letters differ in case, so FRANçOIS matches.
        QTest::newRow("non-ASCII case not folded") << list << QStringLiteral(u"éTé") << "";
        // The key's spaces are compared as they stand, so the number written with spaces misses.
        QTest::newRow("no number normalising") << list << "06 12 34 56 78"
                                               << "";
        QTest::newRow("1252 list") << QByteArray("Fran\xe7ois=x\n") << QStringLiteral(u"FRANçOIS") << "x";
        QTest::newRow("empty list") << QByteArray() << ""
                                    << "";
    }
    void looksUp()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, key);
        QFETCH(QString, value);
        TValueList list;
        list.setContent(body);
        QCOMPARE(list.value(key), value);
    }

    // The first "0700=" holds an empty value: contains() tells it from a miss.
    void emptyValueStillFound()
    {
        TValueList list;
        list.setContent("0700=\n0700=x\n");
        // value() gives an empty string for this key as for a miss; contains() is the only way to
        // tell them apart.
        QVERIFY(list.contains(u"0700"));
        QVERIFY(!list.contains(u"0701"));
    }

    // Reloading replaces everything: nothing of the old index survives.
    void reloadReplaces()
    {
        TValueList list;
        list.setContent("a=1\nb=2\n");
        // The second load keeps only "B=3", found under "b" because of case folding; "a" from the
        // first load is gone.
        list.setContent("B=3\n");
        QCOMPARE(list.value(QStringLiteral("a")), QString());
        QCOMPARE(list.value(QStringLiteral("b")), QStringLiteral("3"));
        // clear() leaves an empty list, as an empty body would.
        list.clear();
        QCOMPARE(list.count(), 0);
        QCOMPARE(list.value(QStringLiteral("b")), QString());
    }

    // Many names, so that the index grows and probes across collisions: every
    // name finds its own first line.
    void largeListFindsEveryName()
    {
        QByteArray body;
        // Names spread out by multiplying i by 7919: for i = 3 the line is "K23757=3", looked up
        // below as "k23757", which also checks the case folding.
        for (int i = 0; i < 20000; ++i)
            body += "K" + QByteArray::number(i * 7919) + "=" + QByteArray::number(i) + "\n";
        // Same name as the first line "K0=0" in other case, so "k0" must still give "0".
        body += "k0=duplicate\n";
        TValueList list;
        list.setContent(body);
        for (int i = 0; i < 20000; ++i)
            QCOMPARE(list.value("k" + QString::number(i * 7919)), QString::number(i));
        // No i gives 1 when multiplied by 7919, so "K1" is not in the list and must miss.
        QCOMPARE(list.value(QStringLiteral("K1")), QString());
    }

    void loadFromFile()
    {
        QTemporaryDir dir;
        TValueList list;
        list.setContent("kept=yes\n");
        // A failed load leaves the content already loaded, as the next check shows.
        QVERIFY(!list.loadFromFile(dir.filePath(QStringLiteral("absent"))));
        QCOMPARE(list.value(QStringLiteral("kept")), QStringLiteral("yes"));
        QFile file(dir.filePath(QStringLiteral("tel.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The single byte \xe9 is invalid UTF-8, so the file is read as Windows-1252 and the
        // expected value is "Zélie".
        file.write("0612=Z\xe9lie\r\n");
        file.close();
        QVERIFY(list.loadFromFile(file.fileName()));
        QCOMPARE(list.value(QStringLiteral("0612")), QStringLiteral(u"Zélie"));
        // A successful load replaces the whole list, so "kept" from setContent is gone.
        QCOMPARE(list.value(QStringLiteral("kept")), QString());
    }
};

// A console-free test main: no GUI application is created.
QTEST_GUILESS_MAIN(TestValueList)
#include "tst_valuelist.moc"
