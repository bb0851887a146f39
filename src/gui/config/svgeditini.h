// Form-state persistence: a non-visual component placed on a form (a QObject
// child of it) that saves the values of the controls of every form holding
// one into the settings file, and restores them.
//
// Use from the start-up code:
//     auto *mainForm = new TMainForm(...);
//     attachFormState(mainForm);      // restores MainForm; hooks its close
//     auto *form1 = new TForm1;
//     mainForm->setForm1(form1);
//     attachFormState(form1);         // restores MainForm and Form1 again
// Closing the main window (QWidget::close(), the close box, a signal handler
// calling close()) then saves every form, on each close attempt, after the
// form's own closeEvent() has run, whatever it decided.
//
// Sections are the forms' objectNames, keys the controls' objectNames. The
// controls visited are the form's descendant widgets in child order (depth
// first), named, not inside a call row (TFrameCallDisplay) or another window,
// and not the inner parts of a composite control. So a form's key order in a
// new file is the order in which its persisted controls appear in that walk.
//
// Kinds of control: edit = QLineEdit, date-time picker = QDateTimeEdit,
// check box = QCheckBox, radio button = QRadioButton, spin edit = QSpinBox,
// track bar = QSlider, memo = QPlainTextEdit, rich edit = QTextEdit (plain
// lines), combo box = QComboBox, list box = QListWidget (not TCheckListBox),
// check-list box = TCheckListBox, string grid = QTableWidget (its tag is the
// int property "tag").
#pragma once

#include <QListWidget>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QCloseEvent;
class QTableWidget;
class QWidget;

namespace ini
{
class IniFile;
}

// A list box whose items carry check boxes.
class TCheckListBox final : public QListWidget
{
    Q_OBJECT
public:
    explicit TCheckListBox(QWidget *parent = nullptr)
        : QListWidget(parent)
    {
    }
    // Adds an unticked item with a check box.
    QListWidgetItem *addCheckItem(const QString &text);
};

class TSvgEditIni final : public QObject
{
    Q_OBJECT
public:
    // Places the component on form. When no main form exists yet (this is
    // the first form given one), or form is that main form, it takes over the
    // form's close handling (see FermetureFiche).
    explicit TSvgEditIni(QWidget *form);
    ~TSvgEditIni() override;

    bool SauveEdit = true;
    bool SauveDateTimePicker = true;
    bool SauveCheckBox = true;
    bool SauveRadioButton = true;
    bool SauveSpinEdit = true;
    bool SauveMemo = false;
    bool SauveRichEdit = false;
    bool SauveComboBox = false;
    bool SauveListBox = false;
    bool SauveChecklistBox = false;
    bool SauveStringGrid = false;
    bool SauveTrackBar = false;

    // The owning form has been built: restores every form holding a component.
    void Loaded();
    void ChargeTout();
    void SauveTout();

    // The close handler installed on the hooked form: the form's previous
    // close handling first, then SauveTout, whatever the previous one did.
    void FermetureFiche(QCloseEvent *event);

    // The last component among the form's own children; nullptr when none.
    static TSvgEditIni *TrouveEditIni(const QWidget *form);
    static bool ContientEditIni(const QWidget *form);
    // Every form that has held a component, in the order they received one.
    static QList<QWidget *> forms();

    // The settings file: beside the executable when that folder is writable,
    // otherwise in the user's configuration folder (AppConfigLocation, e.g.
    // ~/.config/ringlet); named settingsFileName(executable). The name lists
    // live in the same folder.
    static QString settingsFilePath();
    // The executable's file name without its extension, if any, plus ".ini".
    static QString settingsFileName(const QString &executable);
    // Tests: use this file instead (empty: back to the normal place).
    static void setSettingsFileOverride(const QString &path);

    // One list section: "L0", "L1", ... and "ItemIndex".
    static bool ChargeListe(const ini::IniFile &file, const QString &section, QStringList &lines, int &index);
    static bool SauveListe(ini::IniFile &file, const QString &section, const QStringList &lines, int index);
    // Check states of a check-list box ("L0", "L1", ... as Booleans).
    static bool ChargeCoches(const ini::IniFile &file, const QString &section, TCheckListBox *box);
    static bool SauveCoches(ini::IniFile &file, const QString &section, const TCheckListBox *box);
    // A string grid: sizes, current cell, tag, then the cells that are not blank.
    static bool ChargeGrille(const ini::IniFile &file, const QString &section, QTableWidget *grid);
    static bool SauveGrille(ini::IniFile &file, const QString &section, const QTableWidget *grid);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void chargeControl(const ini::IniFile &file, const QString &form, QWidget *control) const;
    bool sauveControl(ini::IniFile &file, const QString &form, QWidget *control) const;

    QPointer<QWidget> FFiche; // the form whose close this instance took over
    std::function<void(QCloseEvent *)> FAncienOnClose; // that form's previous close handling
};

// Creates the program's component "SvgEditIni1" on form (edits, date-time
// pickers, check boxes, radio buttons and spin edits take part) and runs its
// Loaded. Returns the component (owned by form).
TSvgEditIni *attachFormState(QWidget *form);
