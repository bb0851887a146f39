// Form-state persistence on real windows: the configuration window and a
// small main window holding the main window's persisted controls, saved on the
// main window's close and restored when the windows are built.
#include "../common/filebytes.h"
#include "config/form1.h"
#include "config/svgeditini.h"
#include "newsettingsfile.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <functional>
#include <memory>

namespace
{

// The main window's persisted controls, in the order of the original form,
// next to two that are not kept (the line choice and the transparency).
class MainStandIn final : public QWidget
{
public:
    // The object tree follows the original form's nesting. Children are created in the order of
    // the keys in the [MainForm] section of kNewSettingsFile, which newFileHasBothSectionsInOrder
    // compares byte for byte.
    MainStandIn()
    {
        setObjectName(QStringLiteral("MainForm"));
        auto *panel3 = named<QWidget>(named<QWidget>(this, "PageControl1"), "Panel3");
        tapiMessages = named<QCheckBox>(panel3, "CheckBox_TapiMessages");
        named<QCheckBox>(panel3, "CheckBox_CallStates");
        named<QCheckBox>(panel3, "CheckBox_CallInfos");
        auto *panel2 = named<QWidget>(this, "Panel2");
        combo = named<QComboBox>(panel2, "ComboBox_Line");
        // Two items, so index 1 can be chosen. The index is not kept, so after a restart it is
        // back at 0.
        combo->addItems({ "- Aucun -", "Line 1" });
        slider = named<QSlider>(panel2, "TrackBar1");
        // Starts at 255 on a 60–255 range. savedValuesComeBack moves it to 100 and expects 255
        // again after a restart.
        slider->setRange(60, 255);
        slider->setValue(255);
        phone = named<QLineEdit>(panel2, "Edit_PhoneNo");
        reconn = named<QCheckBox>(panel2, "reconn_1");
    }
    // Creates a widget owned by its parent, so the whole tree is freed when the window is
    // destroyed.
    template <typename T> static T *named(QWidget *parent, const char *name)
    {
        auto *widget = new T(parent);
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    }

    // Set by a test to watch or refuse a close. When it is empty, the close event keeps its
    // default and the window closes.
    std::function<void(QCloseEvent *)> onClose; // the window's own close handling
    QCheckBox *tapiMessages;
    QComboBox *combo;
    QSlider *slider;
    QLineEdit *phone;
    QCheckBox *reconn;

protected:
    // The hook runs inside the close, before the save, as everyCloseAttemptSaves checks.
    void closeEvent(QCloseEvent *event) override
    {
        if (onClose)
            onClose(event);
    }
};

// What a control shows, as one text: a box "1"/"0", a spin edit its value.
QString shown(QWidget *control)
{
    // A box gives only "1" or "0", so a row expecting "1" passes for any ticked state.
    if (auto *box = qobject_cast<QCheckBox *>(control))
        return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (auto *spin = qobject_cast<QSpinBox *>(control))
        return QString::number(spin->value());
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->text();
    // Any other kind of control gives "?", which never equals an expected value, so a row naming
    // the wrong control fails.
    return QStringLiteral("?");
}

} // namespace

// init() gives each test its own folder and settings file, and cleanup() destroys the windows
// before clearing the override, so nothing one test writes is read by the next.
class PersistTest final : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void newFileHasBothSectionsInOrder();
    void restoredValues_data();
    void restoredValues();
    void savedValuesComeBack();
    void restoredTwiceAtStart();
    void twoComponentsOnOneForm();
    void everyCloseAttemptSaves();
    void closingTheConfigurationWindowSavesNothing();
    void readOnlyFileKeptAndNothingLost();
    void windowsFileWrittenBackWithoutDamage();
    void comboItemIndex_data();
    void comboItemIndex();
    void listKinds();
    void settingsFilePlace_data();
    void settingsFilePlace();

private:
    // The start-up sequence: main window, its component, Form1, its component.
    void start();
    void stop();

    // Created anew in init(), so each test starts without a settings file.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    // The windows are owned here so that stop() can destroy them between a save and a restore
    // within one test.
    std::unique_ptr<MainStandIn> m_main;
    std::unique_ptr<TForm1> m_form1;
};

void PersistTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // TSvgEditIni uses this path, instead of the one beside the executable, while the override is
    // set.
    m_path = m_dir->filePath(QStringLiteral("ringlet.ini"));
    TSvgEditIni::setSettingsFileOverride(m_path);
}

void PersistTest::cleanup()
{
    // The windows are destroyed first, while the override still points into this test's folder.
    stop();
    TSvgEditIni::setSettingsFileOverride({});
}

void PersistTest::start()
{
    m_main = std::make_unique<MainStandIn>();
    attachFormState(m_main.get());
    m_form1 = std::make_unique<TForm1>();
    attachFormState(m_form1.get());
    // Only the main window is shown; Form1 stays hidden.
    m_main->show();
}

void PersistTest::stop()
{
    // Form1 is destroyed before the main window, the reverse of start().
    m_form1.reset();
    m_main.reset();
}

void PersistTest::newFileHasBothSectionsInOrder()
{
    start();
    // Building and attaching restored from a missing file without creating it.
    QVERIFY(!QFile::exists(m_path)); // restoring reads, never writes
    // Closing the main window alone writes both sections, Form1's included, although Form1 was
    // never shown or closed.
    QVERIFY(m_main->close());
    QCOMPARE(testfiles::readAll(m_path), kNewSettingsFile);
}

void PersistTest::restoredValues_data()
{
    QTest::addColumn<QByteArray>("form1"); // body of the [Form1] section
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("expected");

    // Each row writes one key into [Form1] and checks one control. A box is unticked only by a
    // value that reads as the number 0, so "0" and "0x0" untick it while "7", an empty value and
    // "oui" tick it.
    QTest::newRow("box: 0 unticks") << QByteArray("Check_0=0") << "Check_0"
                                    << "0";
    QTest::newRow("box: 1 ticks") << QByteArray("Check_0=1") << "Check_0"
                                  << "1";
    QTest::newRow("box: 7 ticks") << QByteArray("Check_0=7") << "Check_0"
                                  << "1";
    QTest::newRow("box: empty ticks") << QByteArray("Check_0=") << "Check_0"
                                      << "1";
    QTest::newRow("box: letters tick") << QByteArray("Check_0=oui") << "Check_0"
                                       << "1";
    QTest::newRow("box: hex zero unticks") << QByteArray("Check_0=0x0") << "Check_0"
                                           << "0";
    // A spin edit takes a number with an optional sign or 0x prefix, so 0x10 gives 16, and text
    // that is no number gives 0.
    QTest::newRow("spin: letters give 0") << QByteArray("Spin_Edit1=abc") << "Spin_Edit1"
                                          << "0";
    QTest::newRow("spin: empty gives 0") << QByteArray("Spin_Edit1=") << "Spin_Edit1"
                                         << "0";
    QTest::newRow("spin: negative") << QByteArray("Spin_Edit1=-5") << "Spin_Edit1"
                                    << "-5";
    QTest::newRow("spin: hex") << QByteArray("Spin_Edit2=0x10") << "Spin_Edit2"
                               << "16";
    // Double quotes around an edit's value are removed.
    QTest::newRow("edit: quotes dropped") << QByteArray("edit_zero=\"9\"") << "edit_zero"
                                          << "9";
    QTest::newRow("edit: empty value") << QByteArray("edit_3651=") << "edit_3651"
                                       << "";
    // A 3000-character value comes back cut to 2047 characters.
    QTest::newRow("edit: cut at 2047") << QByteArray("adresse_q4=" + QByteArray(3000, 'a')) << "adresse_q4"
                                       << QString(2047, QLatin1Char('a'));
    // A control whose key is missing keeps its designed value: "0" for edit_zero and unticked for
    // Check_sitel.
    QTest::newRow("deleted key: designed value") << QByteArray("Check_0=1") << "edit_zero"
                                                 << "0";
    QTest::newRow("deleted key: box stays unticked") << QByteArray("edit_zero=5") << "Check_sitel"
                                                     << "0";
    // Key names match regardless of letter case.
    QTest::newRow("key names without letter case") << QByteArray("CHECK_SITEL=1") << "Check_sitel"
                                                   << "1";
}

void PersistTest::restoredValues()
{
    QFETCH(QByteArray, form1);
    QFETCH(QString, control);
    QFETCH(QString, expected);
    // [MainForm] also sets reconn_1, checked below, so every row also shows the main window
    // restoring from the same file.
    QVERIFY(testfiles::writeAll(m_path, "[MainForm]\nreconn_1=1\n[Form1]\n" + form1 + "\n"));
    start();
    QCOMPARE(shown(m_form1->findChild<QWidget *>(control)), expected);
    QVERIFY(m_main->reconn->isChecked());
}

void PersistTest::savedValuesComeBack()
{
    start();
    m_form1->adresse_q4->setText(QStringLiteral("http://192.168.0.7:8080"));
    // A semicolon, quotes and an equals sign inside a value must come back unchanged.
    m_form1->Edit_entree->setText(QStringLiteral("Accès ; \"66\" = x"));
    // Cleared rather than left at "0", so the restore must bring back an empty value, not the
    // designed one.
    m_form1->edit_zero->clear();
    m_form1->Check_masque->setChecked(true);
    m_form1->Spin_Edit1->setValue(-3);
    m_form1->Spin_Edit2->setValue(1000);
    m_main->phone->setText(QStringLiteral("0123"));
    m_main->tapiMessages->setChecked(true);
    m_main->combo->setCurrentIndex(1);
    m_main->slider->setValue(100);
    QVERIFY(m_main->close());
    // The windows are destroyed between the save and the restore, so the values below can come
    // only from the file.
    stop();

    start();
    QCOMPARE(m_form1->adresse_q4->text(), QStringLiteral("http://192.168.0.7:8080"));
    QCOMPARE(m_form1->Edit_entree->text(), QStringLiteral("Accès ; \"66\" = x"));
    QCOMPARE(m_form1->edit_zero->text(), QString());
    QVERIFY(m_form1->Check_masque->isChecked());
    QVERIFY(!m_form1->Check_0->isChecked());
    QCOMPARE(m_form1->Spin_Edit1->value(), -3);
    QCOMPARE(m_form1->Spin_Edit2->value(), 1000);
    QCOMPARE(m_main->phone->text(), QStringLiteral("0123"));
    QVERIFY(m_main->tapiMessages->isChecked());
    // The line choice and the transparency are not kept.
    QCOMPARE(m_main->combo->currentIndex(), 0);
    QCOMPARE(m_main->slider->value(), 255);
    // Neither key is written, so after the restart their values are the ones MainStandIn sets.
    QVERIFY(!testfiles::readAll(m_path).contains("ComboBox_Line"));
    QVERIFY(!testfiles::readAll(m_path).contains("TrackBar1"));
}

// The main window is restored when built, and again with Form1: a value set
// in between by code is overwritten from the file.
void PersistTest::restoredTwiceAtStart()
{
    QVERIFY(testfiles::writeAll(m_path, "[MainForm]\nEdit_PhoneNo=from file\n"));
    m_main = std::make_unique<MainStandIn>();
    attachFormState(m_main.get());
    QCOMPARE(m_main->phone->text(), QStringLiteral("from file"));
    // Changed between the two restores; attaching to Form1 must overwrite it from the file again.
    m_main->phone->setText(QStringLiteral("set by code"));
    m_form1 = std::make_unique<TForm1>();
    attachFormState(m_form1.get());
    QCOMPARE(m_main->phone->text(), QStringLiteral("from file"));
}

// Both components restore, each time with the flags of the last one.
void PersistTest::twoComponentsOnOneForm()
{
    // Only the combo box's section is written: items L0 and L1, and an ItemIndex that picks the
    // second.
    QVERIFY(testfiles::writeAll(m_path, "[MainFormComboBox_Line]\nL0=x\nL1=y\nItemIndex=1\n"));
    m_main = std::make_unique<MainStandIn>();
    auto *first = new TSvgEditIni(m_main.get());
    auto *last = new TSvgEditIni(m_main.get());
    // The lookup finds the last component created on the form.
    QCOMPARE(TSvgEditIni::TrouveEditIni(m_main.get()), last);
    // Only the last component saves combo boxes, yet first->Loaded() below still restores the
    // combo box, which shows the last component's flags are used.
    last->SauveComboBox = true;

    first->Loaded();
    QCOMPARE(m_main->combo->itemText(1), QStringLiteral("y"));
    QCOMPARE(m_main->combo->currentIndex(), 1);
    // Cleared so the second restore can be seen to refill it with exactly the two saved items.
    m_main->combo->clear();
    last->Loaded();
    QCOMPARE(m_main->combo->count(), 2);

    // Both took over the close of the first form: one close saves (twice) and
    // the form closes once.
    m_main->show();
    m_main->phone->setText(QStringLiteral("p"));
    // close() returns true once, although two components handle the close.
    QVERIFY(m_main->close());
    QVERIFY(testfiles::readAll(m_path).contains("Edit_PhoneNo=p\n"));
    // The combo box section is written back unchanged.
    QVERIFY(testfiles::readAll(m_path).contains("[MainFormComboBox_Line]\nL0=x\nL1=y\nItemIndex=1\n"));
}

// A close handler that refuses the close still gets every attempt saved, and
// runs before the save.
void PersistTest::everyCloseAttemptSaves()
{
    start();
    int attempts = 0;
    m_main->onClose = [&](QCloseEvent *event) {
        ++attempts;
        // The text changes inside the handler, so a saved "attempt N" shows the handler ran before
        // the save.
        m_main->phone->setText(QStringLiteral("attempt %1").arg(attempts));
        // Refusing keeps the window open, yet the file is still written.
        event->ignore();
    };
    QVERIFY(!m_main->close());
    QVERIFY(testfiles::readAll(m_path).contains("Edit_PhoneNo=attempt 1\n"));
    // A Form1 change is saved by the main window's refused close as well.
    m_form1->Check_direct->setChecked(true);
    QVERIFY(!m_main->close());
    QVERIFY(testfiles::readAll(m_path).contains("Edit_PhoneNo=attempt 2\n"));
    QVERIFY(testfiles::readAll(m_path).contains("Check_direct=1\n"));
    QVERIFY(m_main->isVisible());

    // Without the hook the close is accepted and the window hides.
    m_main->onClose = nullptr;
    QVERIFY(m_main->close());
    QVERIFY(!m_main->isVisible());
}

void PersistTest::closingTheConfigurationWindowSavesNothing()
{
    start();
    m_form1->show();
    // Pressing the save button and closing Form1 only hide it; neither writes the file, which
    // still does not exist.
    m_form1->Check_0->setChecked(true);
    m_form1->Button1->click();
    QVERIFY(m_form1->close());
    QVERIFY(!QFile::exists(m_path));
    QVERIFY(m_main->isVisible());
}

// A read-only file stays as it was, the controls keep what the user set, and
// a later close with a writable file saves it.
void PersistTest::readOnlyFileKeptAndNothingLost()
{
    QVERIFY(testfiles::writeAll(m_path, kNewSettingsFile));
    // Read-only for everyone, so the save on close cannot write.
    QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    start();
    m_form1->Check_0->setChecked(true);
    m_form1->edit_zero->setText(QStringLiteral("00"));
    // Only the file and the controls are checked after this close.
    m_main->close();
    QCOMPARE(testfiles::readAll(m_path), kNewSettingsFile);
    QVERIFY(m_form1->Check_0->isChecked());

    // Writable again for the owner; the next close saves the values set while the file was
    // read-only.
    QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner));
    m_main->show();
    QVERIFY(m_main->close());
    QVERIFY(testfiles::readAll(m_path).contains("Check_0=1\n"));
    QVERIFY(testfiles::readAll(m_path).contains("edit_zero=00\n"));
}

// A file of the Windows program: CR LF and Windows-1252, other sections and
// comments. Restored correctly; a save changes only the changed values.
void PersistTest::windowsFileWrittenBackWithoutDamage()
{
    // CRLF line ends, a comment line, blank lines and a third section the program does not know.
    // Accented letters are single bytes, as in a Windows-1252 file.
    QByteArray file = "; r\xe9glages\r\n[MainForm]\r\nCheckBox_TapiMessages=0\r\nCheckBox_CallStates=0\r\n"
                      "CheckBox_CallInfos=0\r\nEdit_PhoneNo=\r\nreconn_1=0\r\n\r\n[Form1]\r\n"
                      "adresse_q4=http://192.168.1.10\r\nCheck_codea=0\r\nedit_zero=0\r\nCheck_masque=0\r\n"
                      "Check_ava=0\r\nCheck_0=1\r\nedit_3651=3651\r\nSpin_Edit2=2\r\nSpin_Edit1=1\r\n"
                      "Check_entree=1\r\nEdit_entree=Acc\xe8s\r\nCheck_direct=0\r\nacces_auto=1\r\n"
                      "Check_ercisson=0\r\nCheck_sitel=0\r\n\r\n[Divers]\r\nNote=\xe9t\xe9\r\n";
    QVERIFY(testfiles::writeAll(m_path, file));
    start();
    // The single byte in the value is read as the accented letter.
    QCOMPARE(m_form1->Edit_entree->text(), QStringLiteral("Accès"));
    QCOMPARE(m_form1->Spin_Edit2->value(), 2);
    QVERIFY(m_form1->acces_auto->isChecked());
    QVERIFY(m_main->close());
    // A save with nothing changed writes the file back byte for byte, keeping line ends, the
    // comment, blank lines and the unknown section.
    QCOMPARE(testfiles::readAll(m_path), file);

    m_main->show();
    m_form1->edit_zero->setText(QStringLiteral("é0"));
    QVERIFY(m_main->close());
    // The new value is written as a single byte in the same encoding, and only that line changes.
    // The literal is split because a hex escape takes every hex digit that follows it, so "\xe90"
    // would be read as one escape.
    file.replace("edit_zero=0\r\n",
        "edit_zero=\xe9"
        "0\r\n");
    QCOMPARE(testfiles::readAll(m_path), file);
}

void PersistTest::comboItemIndex_data()
{
    QTest::addColumn<QByteArray>("itemIndex");
    QTest::addColumn<int>("expected");
    QTest::newRow("within") << QByteArray("2") << 2;
    // An index past the last item is ignored, leaving the index the combo box had before the
    // restore.
    QTest::newRow("past the end: untouched") << QByteArray("5") << 1;
    QTest::newRow("-1 clears") << QByteArray("-1") << -1;
    // Without an ItemIndex key the first item is chosen.
    QTest::newRow("missing: first item") << QByteArray() << 0;
}

void PersistTest::comboItemIndex()
{
    QFETCH(QByteArray, itemIndex);
    QFETCH(int, expected);
    QByteArray section = "[MainFormComboBox_Line]\nL0=a\nL1=b\nL2=c\n";
    if (!itemIndex.isEmpty())
        section += "ItemIndex=" + itemIndex + "\n";
    QVERIFY(testfiles::writeAll(m_path, section));
    m_main = std::make_unique<MainStandIn>();
    // Three items with the second selected before the restore, so an untouched index shows as 1,
    // and the restored list is told apart by its third text.
    m_main->combo->addItem(QStringLiteral("extra"));
    m_main->combo->setCurrentIndex(1);
    auto *component = new TSvgEditIni(m_main.get());
    component->SauveComboBox = true;
    component->Loaded();
    // The restored list replaces the three items with a, b and c.
    QCOMPARE(m_main->combo->count(), 3);
    QCOMPARE(m_main->combo->itemText(2), QStringLiteral("c"));
    QCOMPARE(m_main->combo->currentIndex(), expected);
}

// The kinds this program does not keep, switched on: their sections, and a
// save + restore into fresh controls.
void PersistTest::listKinds()
{
    // Builds the same controls with the same names on a form named F. Sections are therefore named
    // F plus the control name, and a fresh build reads what an earlier one saved.
    auto build = [](QWidget &form) {
        form.setObjectName(QStringLiteral("F"));
        auto *memo = MainStandIn::named<QPlainTextEdit>(&form, "Memo1");
        auto *rich = MainStandIn::named<QTextEdit>(&form, "RichEdit1");
        auto *list = MainStandIn::named<QListWidget>(&form, "ListBox1");
        auto *checks = MainStandIn::named<TCheckListBox>(&form, "CheckListBox1");
        auto *grid = MainStandIn::named<QTableWidget>(&form, "StringGrid1");
        auto *radio = MainStandIn::named<QRadioButton>(&form, "RadioButton1");
        auto *picker = MainStandIn::named<QDateTimeEdit>(&form, "DateTimePicker1");
        auto *track = MainStandIn::named<QSlider>(&form, "TrackBar1");
        track->setRange(0, 100);
        auto *component = new TSvgEditIni(&form);
        // Turns on saving for the kinds this program leaves off. The radio button and the date
        // picker come back below without any of these flags.
        for (bool *flag : { &component->SauveMemo, &component->SauveRichEdit, &component->SauveListBox,
                 &component->SauveChecklistBox, &component->SauveStringGrid, &component->SauveTrackBar })
            *flag = true;
        return std::make_tuple(memo, rich, list, checks, grid, radio, picker, track, component);
    };

    const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 7));
    {
        QWidget form;
        auto [memo, rich, list, checks, grid, radio, picker, track, component] = build(form);
        memo->setPlainText(QStringLiteral("one\n\nthree\n"));
        rich->setPlainText(QStringLiteral("r"));
        list->addItems({ "a", "b" });
        list->setCurrentRow(1);
        for (const char *item : { "x", "y", "z" })
            checks->addCheckItem(QString::fromLatin1(item));
        checks->item(0)->setCheckState(Qt::Checked);
        checks->item(2)->setCheckState(Qt::Checked);
        grid->setColumnCount(3);
        grid->setRowCount(2);
        grid->setItem(1, 2, new QTableWidgetItem(QStringLiteral(" c2 ")));
        // A cell holding only blanks is not written; the expected grid section has no key for cell
        // 0, 0.
        grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral(" \t")));
        grid->setCurrentCell(1, 2);
        // The grid's "tag" property is saved as TAG and restored.
        grid->setProperty("tag", 7);
        radio->setChecked(true);
        picker->setDateTime(when);
        track->setValue(42);
        component->SauveTout();

        // Later save with fewer items: the check states of earlier items stay.
        checks->clear();
        checks->addCheckItem(QStringLiteral("only"));
        component->SauveTout();
    }
    const QByteArray file = testfiles::readAll(m_path);
    // The memo's trailing newline adds no line: there are three lines, L0 to L2, and the empty
    // middle line is kept.
    QVERIFY(file.contains("[FMemo1]\nL0=one\nL1=\nL2=three\nItemIndex=0\n"));
    QVERIFY(file.contains("[FListBox1]\nL0=a\nL1=b\nItemIndex=1\n"));
    QVERIFY(file.contains("[FCheckListBox1]\nL0=only\nItemIndex=-1\n"));
    // The second save rewrote L0 as unticked, while L1 and L2 remain from the first save.
    QVERIFY(file.contains("[FCheckListBox1Checked]\nL0=0\nL1=0\nL2=1\n"));
    // Cells are keyed by column, then row: C2L1 is column 2, row 1, and the value keeps its spaces
    // in the file.
    QVERIFY(file.contains("[FStringGrid1]\nCOLCOUNT=3\nROWCOUNT=2\nCOL=2\nROW=1\nTAG=7\nC2L1= c2 \n"));

    QWidget form;
    auto [memo, rich, list, checks, grid, radio, picker, track, component] = build(form);
    component->Loaded();
    // The memo's lines come back joined by newlines, without the final one.
    QCOMPARE(memo->toPlainText(), QStringLiteral("one\n\nthree"));
    QCOMPARE(rich->toPlainText(), QStringLiteral("r"));
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->currentRow(), 1);
    QCOMPARE(checks->count(), 1);
    // Only one item comes back, and its state is read from the rewritten L0.
    QCOMPARE(checks->item(0)->checkState(), Qt::Unchecked);
    QCOMPARE(grid->columnCount(), 3);
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->currentColumn(), 2);
    QCOMPARE(grid->property("tag").toInt(), 7);
    QCOMPARE(grid->item(1, 2)->text(), QStringLiteral("c2")); // read back trimmed, as all values
    QVERIFY(radio->isChecked());
    QCOMPARE(picker->dateTime(), when);
    QCOMPARE(track->value(), 42);
}

void PersistTest::settingsFilePlace_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("expected");
    // Only the last extension is dropped, a leading dot does not start an extension, and ".ini" is
    // then appended.
    QTest::newRow("no extension") << "/opt/ringlet/ringlet"
                                  << "ringlet.ini";
    QTest::newRow("extension dropped") << "/opt/r/Ringlet.exe"
                                       << "Ringlet.ini";
    QTest::newRow("only the last extension") << "/x/my.app.bin"
                                             << "my.app.ini";
    QTest::newRow("short name kept whole") << "/x/rg"
                                           << "rg.ini";
    QTest::newRow("leading dot is not an extension") << "/x/.rg"
                                                     << ".rg.ini";
}

void PersistTest::settingsFilePlace()
{
    QFETCH(QString, executable);
    QFETCH(QString, expected);
    // settingsFileName uses only the file name; the executable's folder does not appear in the
    // result.
    QCOMPARE(TSvgEditIni::settingsFileName(executable), expected);

    // Beside the executable, whose folder is writable here.
    TSvgEditIni::setSettingsFileOverride({});
    // With the override cleared, the path lies in the application's own folder. cleanup() clears
    // the override again, which does no harm.
    QCOMPARE(TSvgEditIni::settingsFilePath(), QCoreApplication::applicationDirPath() + "/config_persist.ini");
}

QTEST_MAIN(PersistTest)
#include "persist_test.moc"
