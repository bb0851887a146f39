// What a screen reader sees of a running program: its accessible objects
// (role, name, place on the screen), read over the AT-SPI bus of a private
// D-Bus session. Lets end-to-end tests read the texts of a window's controls
// and find where to click, as a user would see them.
#pragma once

#include <QList>
#include <QRect>
#include <QString>

namespace e2e
{

struct AccessibleNode {
    QString role; // "label", "push button", "check box", ...
    QString name; // the text shown or the accessible name
    QRect extents; // on the screen
    int depth = 0;
};

// The address of the accessibility bus of the D-Bus session at
// sessionAddress (started on demand); empty when there is none.
QString accessibilityBusAddress(const QString &sessionAddress);

// The accessible objects of the application named appName, in tree order,
// read through the accessibility bus. Empty when the application is not
// (yet) on the bus. The insides of lists and tables are left out.
QList<AccessibleNode> readAccessibleTree(const QString &accessibilityBus, const QString &appName);

// The first node of this role whose name matches exactly; nullptr if none.
const AccessibleNode *findAccessible(
    const QList<AccessibleNode> &nodes, const QString &role, const QString &name);

} // namespace e2e
