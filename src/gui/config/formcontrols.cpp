/*
 * Finds a form's named descendant widgets by recursion: collect appends each widget before
 * descending into it, so a parent always comes before its children. Skipped widgets are not
 * entered, and composite controls are appended without being entered.
 */
#include "config/formcontrols.h"

#include "telephony/calldisplay.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>

namespace config
{

namespace
{

bool isComposite(const QWidget *widget)
{
    // qobject_cast also matches subclasses, so QSpinBox and QDateTimeEdit count through
    // QAbstractSpinBox, and QTextEdit, QPlainTextEdit, QListWidget and QTableWidget through
    // QAbstractScrollArea.
    return qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QComboBox *>(widget)
        || qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractScrollArea *>(widget)
        || qobject_cast<const QAbstractSlider *>(widget);
}

void collect(QWidget *parent, QList<QWidget *> &out)
{
    for (QObject *child : parent->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        // The continue comes before the recursion, so nothing inside a skipped widget is
        // collected.
        if (!widget || widget->isWindow() || qobject_cast<TFrameCallDisplay *>(widget))
            continue;
        const QString name = widget->objectName();
        // An unnamed widget or one with a "qt_" name is not collected, but it is still searched
        // for named controls inside it.
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            out.append(widget);
        if (!isComposite(widget))
            collect(widget, out);
    }
}

} // namespace

QList<QWidget *> persistableControls(QWidget *form)
{
    QList<QWidget *> controls;
    collect(form, controls);
    return controls;
}

} // namespace config
