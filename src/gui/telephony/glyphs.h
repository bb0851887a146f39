// The small pictures of the main window and of the call rows, drawn in code.
#pragma once

#include <QList>
#include <QPixmap>

namespace glyphs
{

QPixmap answerCall(); // green handset with a green arrow pointing into it
QPixmap hangUpCall(); // red handset with a red arrow pointing down onto it
QPixmap holdCall(); // a green and a red arrow
QPixmap showOptions(); // the header picture that leads back to the options face
QList<QPixmap> logImages(); // the three 24 x 24 pictures of the activity log

} // namespace glyphs
