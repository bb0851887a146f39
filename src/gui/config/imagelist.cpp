/*
 * Draws the four 16 x 16 pictures at run time with QPainter on transparent pixmaps, in list order:
 * a blue circle, a red square with a white cross, a green square with a white arrow, and an orange
 * circle.
 */
#include "config/imagelist.h"

#include <QPainter>
#include <QPolygon>

namespace config
{

namespace
{

constexpr int kSide = 16;

QPixmap blank()
{
    QPixmap picture(kSide, kSide);
    picture.fill(Qt::transparent);
    return picture;
}

// A filled square of the given colour with a one-pixel darker border.
QPixmap square(const QColor &fill)
{
    QPixmap picture = blank();
    QPainter painter(&picture);
    painter.setPen(fill.darker(140));
    painter.setBrush(fill);
    // A one-pixel pen draws a rectangle one pixel wider and taller than its width and height, so
    // 15 x 15 covers pixels 0 to 15.
    painter.drawRect(0, 0, kSide - 1, kSide - 1);
    return picture;
}

QPixmap arrowRight()
{
    QPixmap picture = square(QColor(0x20, 0xa0, 0x30));
    QPainter painter(&picture);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRect(3, 6, 6, 4);
    // The shaft covers x 3 to 8, and the triangle runs from x 8 to its tip at x 13.
    painter.drawPolygon(QPolygon({ QPoint(8, 3), QPoint(13, 8), QPoint(8, 13) }));
    return picture;
}

QPixmap circle(const QColor &fill)
{
    QPixmap picture = blank();
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(fill.darker(140));
    painter.setBrush(fill);
    // A 13 x 13 ellipse at (1, 1), antialiased, leaves a margin for its smoothed edge.
    painter.drawEllipse(1, 1, kSide - 3, kSide - 3);
    return picture;
}

QPixmap cross()
{
    QPixmap picture = square(QColor(0xc0, 0x30, 0x30));
    QPainter painter(&picture);
    // A two-pixel white pen, so the two diagonals show clearly against the red.
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(4, 4, 11, 11);
    painter.drawLine(11, 4, 4, 11);
    return picture;
}

} // namespace

QList<QPixmap> makeImageList1()
{
    return { circle(QColor(0x30, 0x60, 0xc0)), cross(), arrowRight(), circle(QColor(0xe0, 0xa0, 0x20)) };
}

} // namespace config
