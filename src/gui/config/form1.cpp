// The configuration window: built control by control at the places of its
// original layout, so that every control keeps its name (the settings file
// uses the names as keys), its caption, its default and its tab order.
#include "config/form1.h"

#include "config/imagelist.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

namespace
{

// Creates a T owned by parent, so it is deleted with it, named for lookup, and placed at a fixed
// rectangle in parent's coordinates that no layout changes afterwards.
template <typename T> T *make(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *control = new T(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(x, y, w, h);
    return control;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &caption, int x, int y, int w, int h)
{
    auto *box = make<QCheckBox>(parent, name, x, y, w, h);
    box->setText(caption);
    // Every check box starts unticked until restored settings, if any, change it.
    box->setChecked(false);
    return box;
}

QLineEdit *edit(QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h)
{
    auto *line = make<QLineEdit>(parent, name, x, y, w, h);
    line->setText(text);
    return line;
}

// Both bounds at 0 mean "no range": any whole number, negatives included.
QSpinBox *spinEdit(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *spin = make<QSpinBox>(parent, name, x, y, w, h);
    spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    spin->setSingleStep(1);
    spin->setValue(0);
    return spin;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption, int x, int y, int w, int h)
{
    auto *push = make<QPushButton>(parent, name, x, y, w, h);
    push->setText(caption);
    // Not an auto-default button, so taking focus never makes it the default button.
    push->setAutoDefault(false);
    return push;
}

QGroupBox *groupBox(QWidget *parent, const char *name, const QString &caption, int x, int y, int w, int h)
{
    auto *group = make<QGroupBox>(parent, name, x, y, w, h);
    group->setTitle(caption);
    return group;
}

// Every hint is kept on the control (property "hint"); only the controls whose
// own switch shows hints get it as a tooltip.
void setHint(QWidget *control, const QString &hint, bool shown)
{
    // Dynamic properties, read back with property("hint") and property("showHint"); Check_masque,
    // for example, keeps its text but gets no tooltip.
    control->setProperty("hint", hint);
    control->setProperty("showHint", shown);
    if (shown)
        control->setToolTip(hint);
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Configuration"));
    // Closing this window hides it; it never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Not deleted on close, so the controls holding the settings outlive every close and can still
    // be read when the main window saves.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // An 11-pixel font, inherited by every child control that sets no font of its own.
    QFont face(QStringLiteral("MS Sans Serif"));
    face.setPixelSize(11);
    setFont(face);
    // Initial size 372 x 545; the centring at the end uses this size.
    resize(372, 545);

    // The zero-margin layout lets Panel1 fill the window; everything inside the panel is placed by
    // absolute geometry, so resizing the window moves no control.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    layout->addWidget(Panel1);

    // Creation order is child order, so the order of the calls below decides where each control
    // falls in persistableControls' depth-first walk, and so its key order in a new settings file.
    Label1 = make<QLabel>(Panel1, "Label1", 16, 8, 245, 13);
    Label1->setText(QStringLiteral("Adresse IP Planora (exemple :  http://192.168.1.10)"));
    adresse_q4 = edit(Panel1, "adresse_q4", QStringLiteral("http://"), 16, 24, 329, 21);

    // Children of a group box use coordinates relative to the box: Check_codea at (24, 104) is at
    // (40, 272) in the panel.
    GroupBox1 = groupBox(Panel1, "GroupBox1", QStringLiteral("Appel sortant"), 16, 168, 329, 225);
    Check_codea
        = checkBox(GroupBox1, "Check_codea", QStringLiteral("Ajout du code affaire"), 24, 104, 209, 17);
    edit_zero = edit(GroupBox1, "edit_zero", QStringLiteral("0"), 224, 56, 81, 21);
    Check_masque = checkBox(
        GroupBox1, "Check_masque", QStringLiteral("Masquer le numéro (appel patient)"), 24, 32, 185, 17);
    setHint(Check_masque,
        QStringLiteral("Votre numéro sera caché lors d'un appel numéroté à partir de l'agenda "), false);
    Check_ava = checkBox(GroupBox1, "Check_ava",
        QStringLiteral("Attente de 1 seconde entre (code aff et le numero)"), 24, 160, 281, 17);
    setHint(Check_ava, QStringLiteral("Une pause est nécessaire  suivant les PABX"), true);
    Check_0 = checkBox(
        GroupBox1, "Check_0", QStringLiteral("Ajout du zéro ou autre pour sortir"), 24, 56, 193, 17);
    edit_3651 = edit(GroupBox1, "edit_3651", QStringLiteral("3651"), 224, 32, 81, 21);
    // Created before Spin_Edit1 but placed to its right (x 88 against 24), and ahead of it in the
    // tab order as well.
    Spin_Edit2 = spinEdit(GroupBox1, "Spin_Edit2", 88, 192, 49, 22);
    Spin_Edit1 = spinEdit(GroupBox1, "Spin_Edit1", 24, 192, 41, 22);
    Check_entree = checkBox(GroupBox1, "Check_entree", QStringLiteral("Code d'entrée"), 24, 80, 97, 17);
    setHint(Check_entree, QStringLiteral("A composer avant le code affaire exemple pour les OXO(66)"), true);
    Edit_entree = edit(GroupBox1, "Edit_entree", QString(), 224, 80, 81, 21);
    Check_direct = checkBox(GroupBox1, "Check_direct", QStringLiteral("Appel direct"), 24, 128, 97, 17);

    Button1 = button(Panel1, "Button1", QStringLiteral("Enregistre"), 232, 464, 115, 25);

    GroupBox2 = groupBox(Panel1, "GroupBox2", QStringLiteral("Agenda"), 16, 56, 329, 105);
    acces_auto = checkBox(
        GroupBox2, "acces_auto", QStringLiteral("Accès automatique à l'agenda client"), 24, 24, 273, 17);
    Check_ercisson = checkBox(
        GroupBox2, "Check_ercisson", QStringLiteral("Si communication connectée (As.,Er.)"), 24, 48, 217, 17);
    // Shows hints, but has no hint text.
    setHint(Check_ercisson, QString(), true);
    Check_sitel
        = checkBox(GroupBox2, "Check_sitel", QStringLiteral("Si décroché par poste Tél."), 24, 72, 161, 17);

    GroupBox3 = groupBox(Panel1, "GroupBox3", QStringLiteral("SDA"), 16, 400, 329, 49);
    Button2 = button(GroupBox3, "Button2", QStringLiteral("Rafraichir SDA"), 208, 16, 97, 25);
    setHint(Button2, QStringLiteral("Charger les Noms depuis le fichier sda.ini"), true);
    // Hidden from the start, yet still named and connected below; a hidden widget is also left out
    // of the Tab focus chain.
    Button3 = button(GroupBox3, "Button3", QStringLiteral("Button3"), 56, 64, 75, 25);
    Button3->setVisible(false);
    Button4 = button(GroupBox3, "Button4", QStringLiteral("Button4"), 40, 16, 75, 25);
    Button4->setVisible(false);

    // Tab order: within the panel, then within each group box.
    const QList<QWidget *> tabOrder { adresse_q4, Check_codea, edit_zero, Check_masque, Check_ava, Check_0,
        edit_3651, Spin_Edit2, Spin_Edit1, Check_entree, Edit_entree, Check_direct, Button1, acces_auto,
        Check_ercisson, Check_sitel, Button2, Button3, Button4 };
    // Links each neighbouring pair, 18 calls for the 19 widgets, so Tab follows the list; Button1
    // at y 464 comes before the Agenda group's check boxes near the top.
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // Built once here and kept on the form for other code to read.
    ImageList1 = config::makeImageList1();

    // Each button's clicked signal goes to the handler with the same number.
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);

    // Centred on the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // A rectangle of the window's size is centred on the primary screen's available area: for
        // a 1920 x 1040 area, QRect's centre arithmetic gives top-left (774, 247). With no primary
        // screen the window stays where it is.
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// The child controls are deleted through Qt parent ownership, so nothing is freed here.
TForm1::~TForm1() = default;

// "Enregistre": hides the window; the values stay in the controls and reach
// the settings file only when the main window closes.
void TForm1::Button1Click()
{
    close();
}
