// How each kind of control is read from and written to the settings file.
#include "config/svgeditini.h"
#include "ini/inifile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextEdit>

namespace
{

// The values of one section by folded key, the first of each key kept.
using SectionValues = QHash<QString, QString>;

// Keys are case-folded so lookups ignore case: "ItemIndex" and "itemindex" find the same value.
SectionValues sectionValues(const ini::IniFile &file, const QString &section)
{
    SectionValues values;
    for (const auto &entry : file.readSectionValues(section))
        values.insert(entry.first.toCaseFolded(), entry.second);
    return values;
}

// Keys run L0, L1, ...: listKey(3) is "L3".
QString listKey(int index)
{
    return QStringLiteral("L%1").arg(index);
}

// Column before row: column 2, row 5 gives "C2L5".
QString cellKey(int column, int row)
{
    return QStringLiteral("C%1L%2").arg(column).arg(row);
}

// The key is folded as sectionValues folds them; defaultValue is used when toInteger gives no
// value.
int integerOr(const SectionValues &values, const QString &key, int defaultValue)
{
    return ini::IniFile::toInteger(values.value(key.toCaseFolded())).value_or(defaultValue);
}

// Text of a memo as lines: a final line break does not start another line.
QStringList memoLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    // Worked: "a\nb\n" gives a and b; "a\n\n" gives a and an empty line; an empty text gives no
    // lines.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList comboItems(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

QStringList listItems(const QListWidget *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items.append(list->item(i)->text());
    return items;
}

// Nothing left once spaces and control characters are removed from both ends.
bool isBlank(const QString &text)
{
    // Every character at or below U+0020 counts as blank, and so does an empty text, since all_of
    // holds over no characters.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0x20; });
}

void setChecked(QAbstractButton *button, bool checked)
{
    // An exclusive radio button cannot be unticked directly.
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(checked);
    // Exclusivity is restored so the button behaves in its group as before.
    button->setAutoExclusive(exclusive);
}

// The selection a list had before its items were reloaded, where it still
// fits: a stored index that cannot be applied leaves the selection as it was.
int keptIndex(int before, int count)
{
    // Worked: a selection at 3 with 2 items after reloading becomes -1, no selection.
    return before < count ? before : -1;
}

// Runs one kind's restore; an error leaves that kind for this control.
template <typename Load> void guarded(bool enabled, Load load)
{
    // Any exception from load is swallowed, so one kind failing does not stop the kinds tried
    // after it; a disabled kind is not tried at all.
    if (!enabled)
        return;
    try {
        load();
    } catch (...) {
    }
}

} // namespace

// Reads L0, L1, ... up to the first missing key: with L0, L1 and L3 only two lines come back.
// ItemIndex defaults to 0; the result is always true.
bool TSvgEditIni::ChargeListe(
    const ini::IniFile &file, const QString &section, QStringList &lines, int &index)
{
    const SectionValues values = sectionValues(file, section);
    lines.clear();
    for (int i = 0;; ++i) {
        const auto found = values.constFind(listKey(i).toCaseFolded());
        if (found == values.cend())
            break;
        lines.append(*found);
    }
    index = integerOr(values, QStringLiteral("ItemIndex"), 0);
    return true;
}

// Writes L0 to Ln-1 and then ItemIndex as the section's whole contents through replaceSection.
bool TSvgEditIni::SauveListe(ini::IniFile &file, const QString &section, const QStringList &lines, int index)
{
    ini::Entries entries;
    for (int i = 0; i < lines.size(); ++i)
        entries.append({ listKey(i), lines[i] });
    entries.append({ QStringLiteral("ItemIndex"), QString::number(index) });
    return file.replaceSection(section, entries);
}

// States go by position: a non-zero L<i> ticks item i. Reading stops with true at the first
// missing key, leaving later items as they were, or with false when the file holds a state for an
// item past the last.
bool TSvgEditIni::ChargeCoches(const ini::IniFile &file, const QString &section, TCheckListBox *box)
{
    const SectionValues values = sectionValues(file, section);
    for (int i = 0;; ++i) {
        const auto found = values.constFind(listKey(i).toCaseFolded());
        if (found == values.cend())
            return true;
        if (i >= box->count())
            return false; // no such item: the reading of the states ends
        const bool checked = ini::IniFile::toInteger(*found).value_or(0) != 0;
        box->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

// Writes "1" or "0" for each item; an empty box writes nothing and reports success.
bool TSvgEditIni::SauveCoches(ini::IniFile &file, const QString &section, const TCheckListBox *box)
{
    ini::Entries entries;
    for (int i = 0; i < box->count(); ++i)
        entries.append({ listKey(i),
            box->item(i)->checkState() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0") });
    return entries.isEmpty() || file.writeStrings(section, entries);
}

bool TSvgEditIni::ChargeGrille(const ini::IniFile &file, const QString &section, QTableWidget *grid)
{
    const SectionValues values = sectionValues(file, section);
    // Without COLCOUNT the grid is left untouched and false is returned.
    if (!values.contains(QStringLiteral("colcount")))
        return false;
    const int columns = integerOr(values, QStringLiteral("COLCOUNT"), grid->columnCount());
    if (columns < 0)
        return false;
    grid->setColumnCount(columns);
    const int rows = integerOr(values, QStringLiteral("ROWCOUNT"), grid->rowCount());
    if (rows < 0)
        return false;
    // A negative ROWCOUNT fails after the column count has already been set.
    grid->setRowCount(rows);
    const int column = integerOr(values, QStringLiteral("COL"), grid->currentColumn());
    const int row = integerOr(values, QStringLiteral("ROW"), grid->currentRow());
    // The sizes are already applied by now; -1 means no current cell. Worked: with 3 columns, COL
    // 3 fails while COL -1 passes.
    if (column < -1 || column >= columns || row < -1 || row >= rows)
        return false; // a current cell outside the grid cannot be applied
    grid->setCurrentCell(row, column);
    grid->setProperty("tag", integerOr(values, QStringLiteral("TAG"), grid->property("tag").toInt()));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QString text = values.value(cellKey(c, r).toCaseFolded());
            QTableWidgetItem *item = grid->item(r, c);
            // Cells with no item and no text are skipped so no empty items are made; an existing
            // item whose key is missing gets an empty text.
            if (!item && text.isEmpty())
                continue;
            if (!item) {
                item = new QTableWidgetItem;
                grid->setItem(r, c, item);
            }
            item->setText(text);
        }
    }
    return true;
}

// Writes sizes, current cell and tag, then only the cells with non-blank text, as the whole
// section; a blank cell reloads as empty text.
bool TSvgEditIni::SauveGrille(ini::IniFile &file, const QString &section, const QTableWidget *grid)
{
    ini::Entries entries { { QStringLiteral("COLCOUNT"), QString::number(grid->columnCount()) },
        { QStringLiteral("ROWCOUNT"), QString::number(grid->rowCount()) },
        { QStringLiteral("COL"), QString::number(grid->currentColumn()) },
        { QStringLiteral("ROW"), QString::number(grid->currentRow()) },
        { QStringLiteral("TAG"), QString::number(grid->property("tag").toInt()) } };
    for (int r = 0; r < grid->rowCount(); ++r) {
        for (int c = 0; c < grid->columnCount(); ++c) {
            const QTableWidgetItem *item = grid->item(r, c);
            if (item && !isBlank(item->text()))
                entries.append({ cellKey(c, r), item->text() });
        }
    }
    return file.replaceSection(section, entries);
}

// Restores one control, trying the kinds in the order edit, date-time picker,
// check box, radio button, spin edit, track bar, memo, rich edit, string grid,
// combo box, list box, check-list box. Single values only when their key
// exists; lists only when their section holds a key.
void TSvgEditIni::chargeControl(const ini::IniFile &file, const QString &form, QWidget *control) const
{
    const QString name = control->objectName();
    // Lists live in their own section named form plus control, e.g. MainForm and ComboBox_Line
    // give MainFormComboBox_Line; single values are the control's name as a key in the form's
    // section.
    const QString section = form + name;
    auto has = [&] { return file.valueExists(form, name); };

    if (auto *edit = qobject_cast<QLineEdit *>(control))
        guarded(SauveEdit, [&] {
            if (has())
                edit->setText(file.readString(form, name, QString()));
        });
    if (auto *picker = qobject_cast<QDateTimeEdit *>(control))
        guarded(SauveDateTimePicker, [&] {
            if (!has())
                return;
            const QString text = file.readString(form, name, QString());
            // ISODateWithMs matches the format sauveControl writes, so a saved value reads back.
            QDateTime value = QDateTime::fromString(text, Qt::ISODateWithMs);
            if (value.isValid()) // a text that does not parse leaves the picker as it was
                picker->setDateTime(value);
        });
    if (auto *box = qobject_cast<QCheckBox *>(control))
        guarded(SauveCheckBox, [&] {
            if (has())
                box->setChecked(file.readBool(form, name, true));
        });
    if (auto *radio = qobject_cast<QRadioButton *>(control))
        guarded(SauveRadioButton, [&] {
            if (has())
                setChecked(radio, file.readBool(form, name, true));
        });
    if (auto *spin = qobject_cast<QSpinBox *>(control))
        guarded(SauveSpinEdit, [&] {
            if (has())
                spin->setValue(file.readInteger(form, name, 0));
        });
    if (auto *slider = qobject_cast<QSlider *>(control))
        guarded(SauveTrackBar, [&] {
            if (has())
                slider->setValue(file.readInteger(form, name, 0));
        });

    QStringList lines;
    int index = 0;
    // Lists need their section to exist before ChargeListe reads it.
    auto loadList = [&] { return file.sectionExists(section) && ChargeListe(file, section, lines, index); };
    if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
        guarded(SauveMemo, [&] {
            if (loadList())
                memo->setPlainText(lines.join(QLatin1Char('\n')));
        });
    if (auto *rich = qobject_cast<QTextEdit *>(control))
        guarded(SauveRichEdit, [&] {
            if (loadList())
                rich->setPlainText(lines.join(QLatin1Char('\n')));
        });
    if (auto *grid = qobject_cast<QTableWidget *>(control))
        guarded(SauveStringGrid, [&] {
            if (file.sectionExists(section))
                ChargeGrille(file, section, grid);
        });
    // A stored index past the last item is ignored; a negative one clears.
    if (auto *combo = qobject_cast<QComboBox *>(control))
        guarded(SauveComboBox, [&] {
            if (!loadList())
                return;
            const int before = combo->currentIndex();
            combo->clear();
            combo->addItems(lines);
            // Worked: selection 2, five items reloaded, stored index 7: 7 > 4, so row 2 is kept; a
            // stored -1 clears it; a stored 3 selects row 3.
            combo->setCurrentIndex(keptIndex(before, combo->count()));
            if (index <= combo->count() - 1)
                combo->setCurrentIndex(index < 0 ? -1 : index);
        });
    auto *checkList = qobject_cast<TCheckListBox *>(control);
    auto *list = qobject_cast<QListWidget *>(control);
    // A check-list box also casts to QListWidget, so it is kept out of the plain list branch.
    if (list && !checkList)
        guarded(SauveListBox, [&] {
            if (!loadList())
                return;
            const int before = list->currentRow();
            list->clear();
            list->addItems(lines);
            list->setCurrentRow(keptIndex(before, list->count()));
            if (index <= list->count() - 1)
                list->setCurrentRow(index < 0 ? -1 : index);
        });
    if (checkList)
        guarded(SauveChecklistBox, [&] {
            if (!loadList())
                return;
            const int before = checkList->currentRow();
            checkList->clear();
            for (const QString &line : lines)
                checkList->addCheckItem(line);
            checkList->setCurrentRow(keptIndex(before, checkList->count()));
            if (index <= checkList->count() - 1)
                checkList->setCurrentRow(index < 0 ? -1 : index);
            // Check states load after the items, so they land on the newly added items.
            ChargeCoches(file, section + QStringLiteral("Checked"), checkList);
        });
}

// Saves one control, trying the kinds in the order edit, date-time picker,
// check box, radio button, spin edit, memo, rich edit, combo box, list box,
// check-list box, string grid, track bar. The first write that fails ends
// this control (false).
bool TSvgEditIni::sauveControl(ini::IniFile &file, const QString &form, QWidget *control) const
{
    const QString name = control->objectName();
    const QString section = form + name;
    auto *checkList = qobject_cast<TCheckListBox *>(control);
    auto *list = qobject_cast<QListWidget *>(control);
    // ok && short-circuits, so after the first failed write no later kind is written for this
    // control.
    bool ok = true;

    if (auto *edit = qobject_cast<QLineEdit *>(control); edit && SauveEdit)
        ok = ok && file.writeString(form, name, edit->text());
    if (auto *picker = qobject_cast<QDateTimeEdit *>(control); picker && SauveDateTimePicker)
        ok = ok && file.writeString(form, name, picker->dateTime().toString(Qt::ISODateWithMs));
    if (auto *box = qobject_cast<QCheckBox *>(control); box && SauveCheckBox)
        ok = ok && file.writeBool(form, name, box->isChecked());
    if (auto *radio = qobject_cast<QRadioButton *>(control); radio && SauveRadioButton)
        ok = ok && file.writeBool(form, name, radio->isChecked());
    if (auto *spin = qobject_cast<QSpinBox *>(control); spin && SauveSpinEdit)
        ok = ok && file.writeInteger(form, name, spin->value());
    // Memo text goes through memoLines, so a trailing line break is not saved, and the stored
    // index is 0.
    if (auto *memo = qobject_cast<QPlainTextEdit *>(control); memo && SauveMemo)
        ok = ok && SauveListe(file, section, memoLines(memo->toPlainText()), 0);
    if (auto *rich = qobject_cast<QTextEdit *>(control); rich && SauveRichEdit)
        ok = ok && SauveListe(file, section, memoLines(rich->toPlainText()), 0);
    // A currentIndex of -1 is stored as is and clears the selection on restore.
    if (auto *combo = qobject_cast<QComboBox *>(control); combo && SauveComboBox)
        ok = ok && SauveListe(file, section, comboItems(combo), combo->currentIndex());
    if (list && !checkList && SauveListBox)
        ok = ok && SauveListe(file, section, listItems(list), list->currentRow());
    if (checkList && SauveChecklistBox)
        ok = ok && SauveListe(file, section, listItems(checkList), checkList->currentRow())
            && SauveCoches(file, section + QStringLiteral("Checked"), checkList);
    if (auto *grid = qobject_cast<QTableWidget *>(control); grid && SauveStringGrid)
        ok = ok && SauveGrille(file, section, grid);
    // Track bars are saved last here but restored sixth in chargeControl; the order matters only
    // for which writes a failure skips.
    if (auto *slider = qobject_cast<QSlider *>(control); slider && SauveTrackBar)
        ok = ok && file.writeInteger(form, name, slider->value());
    return ok;
}
