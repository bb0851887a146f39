// The activity log: pictures chosen from text and kind, time stamps, order,
// the format placeholders and "Clear".
#include "windowfixture.h"

#include <QPushButton>
#include <QRegularExpression>

// Drives the main form's log list through AddLog and AddLogFmt and checks each row's columns,
// picture index and order.
class TestActivityLog final : public QObject
{
    Q_OBJECT

private slots:
    // The text is checked before the kind, and the match is case-sensitive. "TapiLine" in the text
    // gives 0 and wins over "TapiPhone", which gives 1. Otherwise the kind decides: 'A' gives 6,
    // 'E' gives 5 and 'I' gives 3. 'W' and every other letter, including lower-case 'i', give 4.
    void imageIndex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QChar>("kind");
        QTest::addColumn<int>("index");
        QTest::newRow("TapiLine beats any kind") << "TapiLine opened" << QChar('A') << 0;
        QTest::newRow("TapiPhone beats any kind") << "the TapiPhone" << QChar('E') << 1;
        QTest::newRow("TapiLine before TapiPhone") << "TapiPhone and TapiLine" << QChar('I') << 0;
        QTest::newRow("letter case counts") << "tapiline" << QChar('I') << 3;
        QTest::newRow("A") << "x" << QChar('A') << 6;
        QTest::newRow("E") << "x" << QChar('E') << 5;
        QTest::newRow("I") << "x" << QChar('I') << 3;
        QTest::newRow("W") << "x" << QChar('W') << 4;
        QTest::newRow("other letter") << "x" << QChar('Q') << 4;
        QTest::newRow("lower-case i is another letter") << "x" << QChar('i') << 4;
    }
    void imageIndex()
    {
        QFETCH(QString, text);
        QFETCH(QChar, kind);
        QFETCH(int, index);
        WindowFixture f;
        f.form->AddLog(text, kind);
        QCOMPARE(f.form->ListView_Log->topLevelItemCount(), 1);
        QTreeWidgetItem *item = f.form->ListView_Log->topLevelItem(0);
        // The picture index is stored under Qt::UserRole in column 0.
        QCOMPARE(item->data(0, Qt::UserRole).toInt(), index);
        // Only the first three indexes have a picture.
        QCOMPARE(!item->icon(0).isNull(), index < 3);
    }

    void linesAreStampedAndKeptInOrder()
    {
        WindowFixture f;
        // An empty text adds no row at all.
        f.form->AddLog(QString(), 'I');
        QCOMPARE(f.form->ListView_Log->topLevelItemCount(), 0);
        f.form->AddLog(QStringLiteral("a"), 'I');
        f.form->AddLog(QStringLiteral("second"), 'I');
        QCOMPARE(f.logLines(), QStringList({ "a", "second" }));
        // Column 0 holds a 24-hour HH:MM:SS stamp. The pattern rejects hours such as 24.
        const QRegularExpression stamp(QStringLiteral("^([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d$"));
        for (int i = 0; i < 2; ++i)
            QVERIFY(stamp.match(f.form->ListView_Log->topLevelItem(i)->text(0)).hasMatch());
        QCOMPARE(f.form->ListView_Log->headerItem()->text(0), QStringLiteral("Temps"));
        QCOMPARE(f.form->ListView_Log->headerItem()->text(1), QStringLiteral("Message"));
        QCOMPARE(f.form->ListView_Log->columnWidth(0), 150);

        // After "Clear", new lines start from an empty list rather than following the old ones.
        f.form->Button_ClearProt->click();
        QCOMPARE(f.form->ListView_Log->topLevelItemCount(), 0);
        f.form->AddLog(QStringLiteral("after clear"), 'I');
        QCOMPARE(f.logLines(), QStringList({ "after clear" }));
    }

    // Placeholders are filled in order. %x gives upper-case hex without padding, and a negative
    // value shows as its 32-bit form, so -1 gives FFFFFFFF. %d gives signed decimal, %s is
    // inserted as is and not scanned again, and %% gives "%". A placeholder with no value left
    // stays literal.
    void format_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("hex upper case")
            << "Answer started (RequestID=x%x)" << QVariantList { 26 } << "Answer started (RequestID=x1A)";
        QTest::newRow("decimal") << "Dial started (RequestID= %d)" << QVariantList { 26 }
                                 << "Dial started (RequestID= 26)";
        QTest::newRow("hex no leading zeros") << "x%x" << QVariantList { 0x0F } << "xF";
        QTest::newRow("negative hex") << "%x" << QVariantList { -1 } << "FFFFFFFF";
        QTest::newRow("negative decimal") << "%d" << QVariantList { -5 } << "-5";
        QTest::newRow("text kept as is")
            << "Answer failed! %s" << QVariantList { "100% (x%d)" } << "Answer failed! 100% (x%d)";
        QTest::newRow("several in order") << "%s=%d/%x" << QVariantList { "k", 10, 255 } << "k=10/FF";
        QTest::newRow("percent sign") << "100%% %d" << QVariantList { 1 } << "100% 1";
        QTest::newRow("missing value") << "a %d b" << QVariantList {} << "a %d b";
    }
    void format()
    {
        QFETCH(QString, format);
        QFETCH(QVariantList, args);
        QFETCH(QString, expected);
        WindowFixture f;
        f.form->AddLogFmt(format, args, 'I');
        QCOMPARE(f.logLines(), QStringList { expected });
    }
};

// QTEST_MAIN creates a full application, because the form's widgets need one.
QTEST_MAIN(TestActivityLog)
#include "tst_activitylog.moc"
