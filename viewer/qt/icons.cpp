/*
 * Paints the window icon in code at several sizes. Each size is drawn afresh from one set of
 * coordinates on a 16-unit grid, and the mark for the icon set goes on last, over the picture.
 */
#include "viewer/qt/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace lumo {

namespace {

QPixmap Draw(int size, IconSet set)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Pixels per grid unit: at size 48 this is 3, so the frame's rectangle starts at (3, 6) and
    // measures 42 by 36 pixels.
    const qreal s = size / 16.0;
    // A framed picture: sky, a sun and a hill.
    p.setPen(QPen(QColor(40, 40, 60), s));
    p.setBrush(QColor(120, 180, 240));
    p.drawRoundedRect(QRectF(1 * s, 2 * s, 14 * s, 12 * s), 1.5 * s, 1.5 * s);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 210, 60));
    p.drawEllipse(QPointF(11 * s, 6 * s), 1.8 * s, 1.8 * s);
    QPainterPath hill;
    // The hill's base meets the inner edge of the frame line: the rectangle ends at 14 and its pen
    // is one unit wide, so the line covers 13.5 to 14.5.
    hill.moveTo(1.5 * s, 13.5 * s);
    hill.lineTo(6 * s, 7 * s);
    hill.lineTo(9 * s, 10.5 * s);
    hill.lineTo(10.5 * s, 9 * s);
    hill.lineTo(14.5 * s, 13.5 * s);
    hill.closeSubpath();
    p.setBrush(QColor(60, 150, 70));
    p.drawPath(hill);
    // The normal set matches neither branch and keeps the plain picture.
    if (set == IconSet::Crossed) {
        p.setPen(QPen(QColor(220, 30, 30), 2 * s, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3 * s, 3 * s), QPointF(13 * s, 13 * s));
        p.drawLine(QPointF(13 * s, 3 * s), QPointF(3 * s, 13 * s));
    } else if (set == IconSet::SlideShow) {
        QPainterPath play;
        play.moveTo(5.5 * s, 4.5 * s);
        play.lineTo(12 * s, 8 * s);
        play.lineTo(5.5 * s, 11.5 * s);
        play.closeSubpath();
        p.setPen(QPen(Qt::white, 0.8 * s));
        p.setBrush(QColor(230, 90, 20));
        p.drawPath(play);
    }
    return pixmap;
}

} // namespace

QIcon LumoIcon(IconSet set)
{
    QIcon icon;
    // Small and large forms, as the window manager picks.
    for (int size : {16, 32, 48, 64}) {
        icon.addPixmap(Draw(size, set));
    }
    return icon;
}

} // namespace lumo
