// The configuration window's image list: four 16 x 16 pictures drawn in code.
// Picture 2 (a green square holding a white arrow pointing right) marks a row
// whose caller is in the phone list.
#pragma once

#include <QList>
#include <QPixmap>

namespace config
{

QList<QPixmap> makeImageList1();

} // namespace config
