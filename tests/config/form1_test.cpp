// The configuration window as first shown: the settings at their defaults,
// the captions and hints the user sees, the tab order, and closing = hiding.
#include "config/form1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <limits>

// Each test function builds its own TForm1, so no state passes from one test to the next.
class Form1Test final : public QObject
{
    Q_OBJECT
private slots:
    void controls_data();
    void controls();
    void windowSettings();
    void spinEditsHaveNoRange();
    void tabOrder();
    void closingHides();
    void imageList();
};

void Form1Test::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QString>("text"); // caption, default text or value
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("visible");

    const QString none;
    // Each row is named after its control. visible defaults to true, so only rows for hidden
    // controls pass it.
    auto row = [](const char *name, QRect place, const char *parent, const QString &text, const QString &tip,
                   bool visible = true) {
        QTest::newRow(name) << QString::fromLatin1(name) << place << QString::fromLatin1(parent) << text
                            << tip << visible;
    };
    row("adresse_q4", { 16, 24, 329, 21 }, "Panel1", "http://", none);
    row("GroupBox1", { 16, 168, 329, 225 }, "Panel1", "Appel sortant", none);
    row("Check_codea", { 24, 104, 209, 17 }, "GroupBox1", "Ajout du code affaire", none);
    row("edit_zero", { 224, 56, 81, 21 }, "GroupBox1", "0", none);
    row("Check_masque", { 24, 32, 185, 17 }, "GroupBox1", "Masquer le numéro (appel patient)", none);
    row("Check_ava", { 24, 160, 281, 17 }, "GroupBox1", "Attente de 1 seconde entre (code aff et le numero)",
        "Une pause est nécessaire  suivant les PABX");
    row("Check_0", { 24, 56, 193, 17 }, "GroupBox1", "Ajout du zéro ou autre pour sortir", none);
    row("edit_3651", { 224, 32, 81, 21 }, "GroupBox1", "3651", none);
    row("Spin_Edit2", { 88, 192, 49, 22 }, "GroupBox1", "0", none);
    row("Spin_Edit1", { 24, 192, 41, 22 }, "GroupBox1", "0", none);
    row("Check_entree", { 24, 80, 97, 17 }, "GroupBox1", "Code d'entrée",
        "A composer avant le code affaire exemple pour les OXO(66)");
    row("Edit_entree", { 224, 80, 81, 21 }, "GroupBox1", "", none);
    row("Check_direct", { 24, 128, 97, 17 }, "GroupBox1", "Appel direct", none);
    row("Button1", { 232, 464, 115, 25 }, "Panel1", "Enregistre", none);
    row("GroupBox2", { 16, 56, 329, 105 }, "Panel1", "Agenda", none);
    row("acces_auto", { 24, 24, 273, 17 }, "GroupBox2", "Accès automatique à l'agenda client", none);
    row("Check_ercisson", { 24, 48, 217, 17 }, "GroupBox2", "Si communication connectée (As.,Er.)", none);
    row("Check_sitel", { 24, 72, 161, 17 }, "GroupBox2", "Si décroché par poste Tél.", none);
    row("GroupBox3", { 16, 400, 329, 49 }, "Panel1", "SDA", none);
    row("Button2", { 208, 16, 97, 25 }, "GroupBox3", "Rafraichir SDA",
        "Charger les Noms depuis le fichier sda.ini");
    // These two buttons exist but are hidden; their captions are their own names.
    row("Button3", { 56, 64, 75, 25 }, "GroupBox3", "Button3", none, false);
    row("Button4", { 40, 16, 75, 25 }, "GroupBox3", "Button4", none, false);
}

void Form1Test::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, parentName);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(bool, visible);

    TForm1 form;
    // Shown first because isVisible() is false for every child until the window itself is shown,
    // which would make the visible column useless.
    form.show();
    auto *control = form.findChild<QWidget *>(name);
    QVERIFY2(control, qPrintable(name));
    // Compares the direct parent, so a control moved into another group box fails here even with
    // the same geometry.
    QCOMPARE(control->parentWidget()->objectName(), parentName);
    // geometry() is relative to that parent, so the numbers are positions inside the group box or
    // panel.
    QCOMPARE(control->geometry(), place);
    QCOMPARE(control->toolTip(), toolTip);
    QCOMPARE(control->isVisible(), visible);

    QString shown;
    // QCheckBox is tried before QAbstractButton because a check box is also a button. Only check
    // boxes are also required to start unticked.
    if (auto *box = qobject_cast<QCheckBox *>(control)) {
        QVERIFY(!box->isChecked());
        shown = box->text();
    } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        shown = button->text();
    } else if (auto *line = qobject_cast<QLineEdit *>(control)) {
        shown = line->text();
    } else if (auto *spin = qobject_cast<QSpinBox *>(control)) {
        shown = QString::number(spin->value());
    } else if (auto *group = qobject_cast<QGroupBox *>(control)) {
        shown = group->title();
    }
    // A control of any other type leaves shown empty, which matches only rows whose text is empty.
    QCOMPARE(shown, text);
}

void Form1Test::windowSettings()
{
    TForm1 form;
    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Configuration"));
    QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(form.size(), QSize(372, 545));
    // Building the window does not show it.
    QVERIFY(!form.isVisible());
    // Only the start and the closing bracket are compared, since the example address sits between
    // them.
    QVERIFY(form.Label1->text().startsWith(QStringLiteral("Adresse IP Planora (exemple :  http://")));
    QVERIFY(form.Label1->text().endsWith(QLatin1Char(')')));
    // The hint of Check_masque is kept but not shown; Check_ercisson shows hints but has none.
    QVERIFY(
        form.Check_masque->property("hint").toString().startsWith(QStringLiteral("Votre numéro sera caché")));
    QVERIFY(form.Check_masque->toolTip().isEmpty());
    // Both value lists start empty.
    QCOMPARE(form.ValueListEditor1.count(), 0);
    QCOMPARE(form.ValueListEditor2.count(), 0);
}

void Form1Test::spinEditsHaveNoRange()
{
    TForm1 form;
    // Both spin edits take the whole int range, so values such as -5 and 1000 are kept as set
    // rather than clamped.
    for (QSpinBox *spin : { form.Spin_Edit1, form.Spin_Edit2 }) {
        QCOMPARE(spin->minimum(), std::numeric_limits<int>::min());
        QCOMPARE(spin->maximum(), std::numeric_limits<int>::max());
        for (int value : { -5, 1000, 2 }) {
            spin->setValue(value);
            QCOMPARE(spin->value(), value);
        }
        // From 2, one step up gives 3, which shows the single step is 1.
        spin->stepBy(1);
        QCOMPARE(spin->value(), 3);
    }
}

void Form1Test::tabOrder()
{
    TForm1 form;
    form.show();
    // Only the hidden buttons and the controls that do not take Tab focus, such as the group
    // boxes, are absent from this list.
    const QStringList expected { "adresse_q4", "Check_codea", "edit_zero", "Check_masque", "Check_ava",
        "Check_0", "edit_3651", "Spin_Edit2", "Spin_Edit1", "Check_entree", "Edit_entree", "Check_direct",
        "Button1", "acces_auto", "Check_ercisson", "Check_sitel", "Button2" };
    // Walk the focus chain as the Tab key does, keeping only what can take the focus.
    QStringList walked;
    // The walk starts at adresse_q4 and stops when the chain comes back to it.
    QWidget *widget = form.adresse_q4;
    do {
        // Names starting with qt_ belong to children Qt creates inside composite widgets, such as
        // the line edit inside a spin box, and are not controls of the form.
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)
            && !widget->objectName().startsWith(QLatin1String("qt_")))
            walked << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != form.adresse_q4 && walked.size() < 40);
    QCOMPARE(walked, expected);
}

void Form1Test::closingHides()
{
    // Counts lastWindowClosed over the whole test. The form is the only window, so hiding it must
    // never look to the application like its last window closing.
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    TForm1 form;
    // The unary plus turns both captureless lambdas into plain function pointers, so they share
    // one type and fit in one initializer list. The first closes with the save button, the second
    // through the window's close().
    for (auto close : { +[](TForm1 &f) { f.Button1->click(); }, +[](TForm1 &f) { f.close(); } }) {
        form.show();
        QVERIFY(form.isVisible());
        close(form);
        // Lets queued events run before the visibility is checked.
        QCoreApplication::processEvents();
        QVERIFY(!form.isVisible());
    }
    // The controls keep their values while hidden.
    form.Check_0->setChecked(true);
    form.show();
    form.Button1->click();
    QVERIFY(form.Check_0->isChecked());
    QCOMPARE(lastClosed.count(), 0);
}

void Form1Test::imageList()
{
    TForm1 form;
    // Four pictures of 16 by 16 pixels; only the third is inspected in detail.
    QCOMPARE(form.ImageList1.size(), 4);
    for (const QPixmap &picture : form.ImageList1)
        QCOMPARE(picture.size(), QSize(16, 16));
    // The third picture is a white arrow pointing right on a green ground.
    const QImage arrow = form.ImageList1.at(2).toImage();
    const QColor corner = arrow.pixelColor(2, 2);
    // A colour counts as green when its green part is more than twice its red and more than twice
    // its blue, so any clearly green shade passes.
    QVERIFY(corner.green() > 2 * corner.red() && corner.green() > 2 * corner.blue());
    QCOMPARE(arrow.pixelColor(4, 8), QColor(Qt::white)); // shaft
    QCOMPARE(arrow.pixelColor(11, 8), QColor(Qt::white)); // head, pointing right
    QCOMPARE(arrow.pixelColor(4, 4), corner); // left of the head: green
}

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
