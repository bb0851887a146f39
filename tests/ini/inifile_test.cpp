// The settings file class against the rules the Windows program's files were
// written with: how names and values are found and read back, how writes
// change a file (and nothing else in it), and what a failed write leaves.
#include "../common/filebytes.h"
#include "ini/inifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

using ini::IniFile;

namespace
{

// "Accès" in Windows-1252, then a CR LF file as the Windows program writes it.
const QByteArray kWindowsFile = "[MainForm]\r\nCheckBox_TapiMessages=0\r\nEdit_PhoneNo=\r\n"
                                "[Form1]\r\nadresse_q4=http://srv\r\nEdit_entree=Acc\xe8s \x80\r\n"
                                "Check_0=1\r\n\r\n[Other]\r\nx=y\r\n";

} // namespace

// Each *_data slot fills a table that its partner slot runs once per row. init gives every test a
// new temporary folder and a path for the settings file.
class IniFileTest final : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void reading_data();
    void reading();
    void writing_data();
    void writing();
    void integers_data();
    void integers();
    void sectionsAndKeys();
    void everyReadGoesToTheFile();
    void windowsFileRoundTrip();
    void failedWritesKeepThePreviousFile();

private:
    // Held by unique_ptr so that each init replaces the folder; the old QTemporaryDir is destroyed
    // together with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // init does not create the file, so every test starts with the file missing until it writes
    // one.
    QString m_path;
};

void IniFileTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath(QStringLiteral("ringlet.ini"));
}

// "<default>" is passed as the default value, so a row that expects it asserts that the key was
// not found.
void IniFileTest::reading_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected"); // "<default>" when the key is not found

    QTest::newRow("plain") << QByteArray("[Form1]\nk=v\n") << "Form1"
                           << "k"
                           << "v";
    // Section and key names match regardless of letter case.
    QTest::newRow("letter case of names") << QByteArray("[FORM1]\nEdit_Entree=v\n") << "form1"
                                          << "edit_entree"
                                          << "v";
    // With two lines for the same key, the first one is read, even when the second differs only in
    // case.
    QTest::newRow("first key wins") << QByteArray("[s]\nk=1\nK=2\n") << "s"
                                    << "k"
                                    << "1";
    // A second header with the same name is not merged: lookup stays in the first [s], which has
    // no k, so the default comes back.
    QTest::newRow("first section wins") << QByteArray("[s]\na=1\n[S]\nk=2\n") << "s"
                                        << "k"
                                        << "<default>";
    // Blanks and tabs around the header name, the key and the value are trimmed, but the blank
    // inside "v w" is kept.
    QTest::newRow("blanks around") << QByteArray("  [ s ]  \n \t k \t=  v w \t\n") << "s"
                                   << "k"
                                   << "v w";
    // A value between matching quotes, double or single, loses the quotes and keeps the blanks
    // inside them.
    QTest::newRow("double quotes") << QByteArray("[s]\nk=\" v \"\n") << "s"
                                   << "k"
                                   << " v ";
    QTest::newRow("single quotes") << QByteArray("[s]\nk='v'\n") << "s"
                                   << "k"
                                   << "v";
    // Quotes that don't match, and a single quote character on its own, are kept as written.
    QTest::newRow("unmatched quotes kept") << QByteArray("[s]\nk=\"v'\n") << "s"
                                           << "k"
                                           << "\"v'";
    QTest::newRow("lone quote kept") << QByteArray("[s]\nk=\"\n") << "s"
                                     << "k"
                                     << "\"";
    // ";" has no comment meaning: it stays inside a value, and a line that starts with it is read
    // as the key ";k".
    QTest::newRow("no inline comment") << QByteArray("[s]\nk=v ; note\n") << "s"
                                       << "k"
                                       << "v ; note";
    QTest::newRow("semicolon line is a key") << QByteArray("[s]\n;k=v\n") << "s"
                                             << ";k"
                                             << "v";
    // Only the first "=" splits the line; everything after it belongs to the value.
    QTest::newRow("equals in value") << QByteArray("[s]\nk=a=b\n") << "s"
                                     << "k"
                                     << "a=b";
    QTest::newRow("empty value") << QByteArray("[s]\nk=\n") << "s"
                                 << "k"
                                 << "";
    // A line before the first header belongs to no section.
    QTest::newRow("key before any section") << QByteArray("k=v\n[s]\n") << "s"
                                            << "k"
                                            << "<default>";
    QTest::newRow("other section") << QByteArray("[a]\nk=1\n[b]\nj=2\n") << "b"
                                   << "k"
                                   << "<default>";
    // A header without its closing "]" still opens section s.
    QTest::newRow("header without bracket") << QByteArray("[s\nk=v\n") << "s"
                                            << "k"
                                            << "v";
    QTest::newRow("CR LF") << QByteArray("[s]\r\nk=v\r\n") << "s"
                           << "k"
                           << "v";
    QTest::newRow("no final line end") << QByteArray("[s]\nk=v") << "s"
                                       << "k"
                                       << "v";
    // A leading UTF-8 byte order mark is skipped before the first header is read.
    QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF[s]\nk=v\n") << "s"
                               << "k"
                               << "v";
    QTest::newRow("UTF-8") << QByteArray("[s]\nk=Acc\xc3\xa8s\n") << "s"
                           << "k"
                           << "Accès";
    // Bytes that are not valid UTF-8 are decoded as Windows-1252.
    QTest::newRow("Windows-1252") << QByteArray("[s]\nk=Acc\xe8s \x80\n") << "s"
                                  << "k"
                                  << "Accès €";
    // A 3000-byte value is read back as its first 2047 characters.
    QTest::newRow("cut at 2047") << QByteArray("[s]\nk=" + QByteArray(3000, 'x') + "\n") << "s"
                                 << "k" << QString(2047, QLatin1Char('x'));
    // An empty QByteArray means no file is written, and reading a missing file gives the default.
    QTest::newRow("missing file") << QByteArray() << "s"
                                  << "k"
                                  << "<default>";
}

void IniFileTest::reading()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    if (!file.isEmpty())
        QVERIFY(testfiles::writeAll(m_path, file));
    IniFile ini(m_path);
    QCOMPARE(ini.readString(section, key, QStringLiteral("<default>")), expected);
    // valueExists must agree with readString. The "empty value" row expects "" and true: a key
    // with an empty value still exists.
    QCOMPARE(ini.valueExists(section, key), expected != QLatin1String("<default>"));
}

// "written" is the expected return value, and "after" is the file's exact bytes once the operation
// has run.
void IniFileTest::writing_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // "<delete>" deletes the key, "<erase>" the section
    QTest::addColumn<bool>("written");
    QTest::addColumn<QByteArray>("after");

    // Writing to a missing file creates it with the header and the key, using LF line ends.
    QTest::newRow("new file") << QByteArray() << "Form1"
                              << "k"
                              << "v" << true << QByteArray("[Form1]\nk=v\n");
    // A replaced line keeps the key spelled "Key" as in the file but loses its blanks; the comment
    // line and the other keys stay byte for byte.
    QTest::newRow("replace, spelling of the key kept")
        << QByteArray("; head\n[s]\n  Key = old \nz=1\n") << "S"
        << "KEY"
        << "new" << true << QByteArray("; head\n[s]\nKey=new\nz=1\n");
    // Writing the value already read (the quotes stripped give "v") leaves the line untouched,
    // blanks and quotes included.
    QTest::newRow("same value: the line stays as written") << QByteArray("[s]\nk = \"v\" \n") << "s"
                                                           << "K"
                                                           << "v" << true << QByteArray("[s]\nk = \"v\" \n");
    // A new key goes right after the section's last key, ahead of the blank line before [t].
    QTest::newRow("new key after the section's last line")
        << QByteArray("[s]\na=1\n\n[t]\nb=2\n") << "s"
        << "k"
        << "v" << true << QByteArray("[s]\na=1\nk=v\n\n[t]\nb=2\n");
    // Because the file already uses CR LF, every added line gets CR LF, and the unfinished last
    // line gets its line end before [t] is appended.
    QTest::newRow("new section at the end, CR LF kept")
        << QByteArray("[s]\r\na=1") << "t"
        << "k"
        << "v" << true << QByteArray("[s]\r\na=1\r\n[t]\r\nk=v\r\n");
    // Each CR and LF in a value becomes a blank, so "a\r\n[x]\nb" is stored as "a  [x] b" on one
    // line and cannot open a section.
    QTest::newRow("line break in a value") << QByteArray() << "s"
                                           << "k"
                                           << "a\r\n[x]\nb" << true << QByteArray("[s]\nk=a  [x] b\n");
    // Names that could not be read back (a key holding "=", a section holding "]", an empty key)
    // are refused with false, and the file is left as it was.
    QTest::newRow("key holding =") << QByteArray("[s]\n") << "s"
                                   << "a=b"
                                   << "v" << false << QByteArray("[s]\n");
    QTest::newRow("section holding ]") << QByteArray() << "a]b"
                                       << "k"
                                       << "v" << false << QByteArray();
    QTest::newRow("empty key") << QByteArray() << "s"
                               << ""
                               << "v" << false << QByteArray();
    // Deleting a key removes its whole line, CR LF included, and the key is matched regardless of
    // case.
    QTest::newRow("delete key") << QByteArray("[s]\r\na=1\r\nb=2\r\n") << "s"
                                << "A"
                                << "<delete>" << true << QByteArray("[s]\r\nb=2\r\n");
    // Deleting a key that isn't there still reports success and changes nothing.
    QTest::newRow("delete missing key") << QByteArray("[s]\na=1\n") << "s"
                                        << "z"
                                        << "<delete>" << true << QByteArray("[s]\na=1\n");
    // Erasing a section removes its header and every line up to the next header; "S" matches
    // "[s]".
    QTest::newRow("erase section") << QByteArray("[a]\nx=1\n[s]\na=1\nb=2\n[c]\ny=1\n") << "S"
                                   << ""
                                   << "<erase>" << true << QByteArray("[a]\nx=1\n[c]\ny=1\n");
    // Adding a character that Windows-1252 cannot hold rewrites the whole file in UTF-8, so the
    // existing Windows-1252 è becomes its two-byte UTF-8 form.
    QTest::newRow("character outside Windows-1252: file turns UTF-8")
        << QByteArray("[s]\na=Acc\xe8s\n") << "s"
        << "b"
        << "\xc5\x82" << true << QByteArray("[s]\na=Acc\xc3\xa8s\nb=\xc5\x82\n");
}

void IniFileTest::writing()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, written);
    QFETCH(QByteArray, after);
    if (!before.isEmpty())
        QVERIFY(testfiles::writeAll(m_path, before));
    IniFile ini(m_path);
    bool ok = false;
    // The value column picks the operation, and ok holds its result for comparison.
    if (value == QLatin1String("<delete>"))
        ok = ini.deleteKey(section, key);
    else if (value == QLatin1String("<erase>"))
        ok = ini.eraseSection(section);
    else
        ok = ini.writeString(section, key, value);
    QCOMPARE(ok, written);
    // The whole file is compared byte for byte, so a change anywhere else fails the row.
    QCOMPARE(testfiles::readAll(m_path), after);
}

void IniFileTest::integers_data()
{
    QTest::addColumn<QString>("text");
    // 42 is the default, so a row that expects it asserts that the text was rejected.
    QTest::addColumn<int>("expected"); // default 42
    QTest::newRow("decimal") << "12" << 12;
    QTest::newRow("negative") << "-5" << -5;
    QTest::newRow("plus") << "+7" << 7;
    QTest::newRow("hex") << "0x1F" << 31;
    QTest::newRow("hex upper X") << "0XfF" << 255;
    // Hexadecimal is taken as a 32-bit pattern: eight F digits give -1, while nine hex digits are
    // refused.
    QTest::newRow("hex 32-bit pattern") << "0xFFFFFFFF" << -1;
    QTest::newRow("hex too long") << "0x100000000" << 42;
    QTest::newRow("bare 0x") << "0x" << 42;
    QTest::newRow("letters") << "abc" << 42;
    QTest::newRow("empty") << "" << 42;
    QTest::newRow("fraction") << "1.5" << 42;
    QTest::newRow("trailing letters") << "7a" << 42;
    // A decimal number beyond int's range is refused rather than wrapped.
    QTest::newRow("out of range") << "99999999999" << 42;
}

void IniFileTest::integers()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    IniFile ini(m_path);
    // The text goes through writeString first, so each row is read back from the file.
    QVERIFY(ini.writeString(QStringLiteral("s"), QStringLiteral("k"), text));
    QCOMPARE(ini.readInteger(QStringLiteral("s"), QStringLiteral("k"), 42), expected);
    // Booleans read as whole numbers: other than 0 is true, not a number is the default.
    QCOMPARE(ini.readBool(QStringLiteral("s"), QStringLiteral("k"), true), expected == 42 || expected != 0);
}

void IniFileTest::sectionsAndKeys()
{
    // "X=3" repeats "x" in another case, "nokey" has no "=", and [empty] holds only a blank line.
    QVERIFY(testfiles::writeAll(m_path, "[a]\nx=1\ny=2\nX=3\nnokey\n[empty]\n\n[b]\nz=\n"));
    IniFile ini(m_path);
    // readSections lists the headers in file order, including one that holds no key.
    QCOMPARE(ini.readSections(), QStringList({ "a", "empty", "b" }));
    // Only x and y are listed: the case duplicate X and the line without "=" are left out.
    QCOMPARE(ini.readSection(QStringLiteral("A")), QStringList({ "x", "y" }));
    QVERIFY(ini.sectionExists(QStringLiteral("b")));
    QVERIFY(!ini.sectionExists(QStringLiteral("empty"))); // a section exists when it holds a key
    QVERIFY(!ini.sectionExists(QStringLiteral("none")));

    // A list section written in one go goes to the end, as erase + writes would put it.
    QVERIFY(ini.replaceSection(QStringLiteral("A"), { { "L0", "p" }, { "L1", "q" }, { "ItemIndex", "1" } }));
    // The old [a] is gone from its place, and the new section is appended at the end with the
    // spelling "A" passed in the call.
    QCOMPARE(testfiles::readAll(m_path), QByteArray("[empty]\n\n[b]\nz=\n[A]\nL0=p\nL1=q\nItemIndex=1\n"));
}

void IniFileTest::everyReadGoesToTheFile()
{
    IniFile ini(m_path);
    QVERIFY(ini.writeString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("one")));
    QCOMPARE(ini.readString(QStringLiteral("s"), QStringLiteral("k"), {}), QStringLiteral("one"));
    QVERIFY(testfiles::writeAll(m_path, "[s]\nk=two\n"));
    // No cached copy is kept: after the file is rewritten behind the object, the next read sees
    // "two".
    QCOMPARE(ini.readString(QStringLiteral("s"), QStringLiteral("k"), {}), QStringLiteral("two"));
}

// A file written by the Windows program: CR LF, Windows-1252. Reads decode it;
// writes change only the lines they touch and keep the code page and line ends.
void IniFileTest::windowsFileRoundTrip()
{
    QVERIFY(testfiles::writeAll(m_path, kWindowsFile));
    IniFile ini(m_path);
    QCOMPARE(ini.readString(QStringLiteral("Form1"), QStringLiteral("Edit_entree"), {}),
        QStringLiteral("Accès €"));
    // ô fits in Windows-1252, so the file keeps that code page and the new value is stored in it.
    QVERIFY(ini.writeString(
        QStringLiteral("Form1"), QStringLiteral("adresse_q4"), QStringLiteral("http://hôte")));
    // The new key lands after Check_0, the last line of [Form1], ahead of the blank line, with CR
    // LF.
    QVERIFY(ini.writeString(QStringLiteral("Form1"), QStringLiteral("Check_sitel"), QStringLiteral("1")));
    QByteArray expected = kWindowsFile;
    expected.replace("adresse_q4=http://srv", "adresse_q4=http://h\xf4te");
    expected.replace("Check_0=1\r\n", "Check_0=1\r\nCheck_sitel=1\r\n");
    QCOMPARE(testfiles::readAll(m_path), expected);
    // Writing the same values back leaves the file byte-identical.
    QVERIFY(
        ini.writeString(QStringLiteral("form1"), QStringLiteral("EDIT_ENTREE"), QStringLiteral("Accès €")));
    // Names in another letter case find the same line, and because the value is unchanged the
    // bytes stay the same.
    QCOMPARE(testfiles::readAll(m_path), expected);
}

void IniFileTest::failedWritesKeepThePreviousFile()
{
    QVERIFY(testfiles::writeAll(m_path, kWindowsFile));
    IniFile ini(m_path);

    // Read-only file: refused, also for root.
    QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // With the file read-only, both a write and a delete must fail and leave the bytes as they
    // were.
    QVERIFY(!ini.writeString(QStringLiteral("Form1"), QStringLiteral("Check_0"), QStringLiteral("0")));
    QVERIFY(!ini.deleteKey(QStringLiteral("Form1"), QStringLiteral("Check_0")));
    QCOMPARE(testfiles::readAll(m_path), kWindowsFile);

    // Permissions survive a write.
    QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    QVERIFY(ini.writeString(QStringLiteral("Form1"), QStringLiteral("Check_0"), QStringLiteral("0")));
    // The 0x7077 mask keeps the owner, group and other bits and drops Qt's current-user bits, so
    // the check sees the mode kept across the write.
    QCOMPARE(QFile::permissions(m_path) & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const QByteArray before = testfiles::readAll(m_path);

    // A write that the disk cannot hold (file size limit, as a full disk would).
    struct rlimit saved {
    };
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the size limit fails with an error instead of killing the
    // test; the old handler is put back afterwards.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // A 4096-byte cap is too small for the file once the 8000-character value is added.
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = ini.writeString(QStringLiteral("Form1"), QStringLiteral("big"), QString(8000, 'x'));
    // The limit is restored before any QVERIFY can leave the function early, so a failed check
    // doesn't leave the process limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY(!written);
    QCOMPARE(testfiles::readAll(m_path), before);
    // Hidden files are listed too, so any temporary or leftover file beside ringlet.ini would fail
    // the check.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList { "ringlet.ini" });

    // A folder that does not exist.
    IniFile nowhere(m_dir->filePath(QStringLiteral("missing/ringlet.ini")));
    // When the folder is missing, the write must fail rather than create the folder.
    QVERIFY(!nowhere.writeString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v")));
}

QTEST_GUILESS_MAIN(IniFileTest)
#include "inifile_test.moc"
