// The controls of a form that the persistence component visits.
#pragma once

#include <QList>

class QWidget;

namespace config
{

// The form's named descendant widgets, depth first in child order. Not
// visited: call rows (their controls belong to the row) and other windows,
// with everything inside them, and the inner parts of composite controls
// (a spin box's line edit, a combo box's editor, a view's viewport).
QList<QWidget *> persistableControls(QWidget *form);

} // namespace config
