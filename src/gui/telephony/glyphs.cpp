/*
 * Paints the row and window pictures at run time into transparent pixmaps with antialiased
 * QPainter shapes. The two call glyphs share one handset outline plus an arrow whose start and tip
 * points set its direction. The hold glyph is a pair of opposed arrows, the options glyph a
 * downward triangle and the log pictures are three filled circles.
 */
#include "glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace glyphs
{
namespace
{

QPixmap blank(int size)
{
    QPixmap pixmap(size, size);
    // The transparent fill lets each picture lie on any background; a new QPixmap's content is
    // otherwise undefined.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A telephone handset lying across the lower part of a 16 x 16 picture.
void drawHandset(QPainter &p, const QColor &colour)
{
    QPainterPath path;
    // The outline runs across the upper curve, down the right earpiece, back under the grip and
    // down the left earpiece.
    path.moveTo(1, 11);
    path.cubicTo(4, 7.5, 12, 7.5, 15, 11);
    path.lineTo(15, 13);
    path.lineTo(11.5, 13);
    path.lineTo(11, 11);
    path.cubicTo(9, 10.2, 7, 10.2, 5, 11);
    path.lineTo(4.5, 13);
    path.lineTo(1, 13);
    path.closeSubpath();
    p.setPen(QPen(colour.darker(150), 0.8));
    p.setBrush(colour);
    p.drawPath(path);
}

void drawArrow(QPainter &p, const QColor &colour, QPointF from, QPointF to)
{
    const QPointF d = to - from;
    // The floor of 0.001 keeps the division below finite when from equals to.
    const qreal len = std::max(0.001, std::hypot(d.x(), d.y()));
    const QPointF u(d.x() / len, d.y() / len);
    const QPointF n(-u.y(), u.x());
    // The head is a triangle 3.5 long with half-width 2.6 along the normal; the shaft stops at its
    // base so the round cap does not stick past the tip.
    const QPointF base = to - u * 3.5;
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, base);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({ to, base + n * 2.6, base - n * 2.6 }));
}

QPixmap handsetWithArrow(const QColor &colour, QPointF from, QPointF to)
{
    QPixmap pixmap = blank(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    drawHandset(p, colour);
    drawArrow(p, colour, from, to);
    return pixmap;
}

} // namespace

QPixmap answerCall()
{
    return handsetWithArrow(QColor(0, 150, 0), QPointF(13, 1), QPointF(8.5, 7));
}

QPixmap hangUpCall()
{
    return handsetWithArrow(QColor(210, 0, 0), QPointF(8, 0.5), QPointF(8, 8));
}

QPixmap holdCall()
{
    QPixmap pixmap = blank(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    drawArrow(p, QColor(0, 150, 0), QPointF(1.5, 4.5), QPointF(14.5, 4.5));
    drawArrow(p, QColor(210, 0, 0), QPointF(14.5, 11.5), QPointF(1.5, 11.5));
    return pixmap;
}

QPixmap showOptions()
{
    QPixmap pixmap = blank(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    p.drawPolygon(QPolygonF({ QPointF(3, 5), QPointF(13, 5), QPointF(8, 11) }));
    return pixmap;
}

QList<QPixmap> logImages()
{
    QList<QPixmap> images;
    // Three colours give three pictures, in this order.
    const QColor colours[] = { QColor(0, 90, 200), QColor(120, 0, 160), QColor(0, 140, 0) };
    for (const QColor &colour : colours) {
        QPixmap pixmap = blank(24);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour.darker(140), 1));
        p.setBrush(colour);
        p.drawEllipse(QRectF(4.5, 4.5, 15, 15));
        images.append(pixmap);
    }
    return images;
}

} // namespace glyphs
