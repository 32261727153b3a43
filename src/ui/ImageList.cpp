/*
 * Draws each window icon with QPainter onto a transparent 24 × 24 pixmap, chosen by its ImageList
 * index. Most icons sit on a filled disc, with a white or red symbol on top.
 */
#include "ImageList.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace {

// The side of every icon, in pixels; the coordinates below assume it.
constexpr int Size = 24;

void disc(QPainter &p, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Inset by 1 pixel, the disc is 22 across, so antialiasing is not cut off at the edges.
    p.drawEllipse(QRectF(1, 1, Size - 2, Size - 2));
}

QPixmap draw(int index)
{
    QPixmap pixmap(Size, Size);
    // The pixmap starts out undefined, so it is cleared first, and everything outside the drawn
    // shapes stays see-through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor green(0x2e, 0x9e, 0x3c);
    switch (index) {
    case ImageList::Info:
        disc(p, QColor(0x1e, 0x6f, 0xd9));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(10.5, 5, 3, 3));
        p.drawRoundedRect(QRectF(10.5, 10, 3, 9), 1, 1);
        break;
    case ImageList::Settings: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xb8, 0xc0, 0xcc));
        // Drawing around the centre: eight teeth, each turned 45° from the last, make a full
        // circle. Each tooth runs from 11 to 5 pixels above the centre, and the 7.5-radius body
        // covers their inner ends.
        p.translate(Size / 2.0, Size / 2.0);
        for (int i = 0; i < 8; ++i) {
            p.drawRect(QRectF(-2, -11, 4, 6));
            p.rotate(45);
        }
        p.drawEllipse(QPointF(0, 0), 7.5, 7.5);
        p.setBrush(QColor(0x30, 0x30, 0x30));
        p.drawEllipse(QPointF(0, 0), 3, 3);
        break;
    }
    case ImageList::Play: {
        disc(p, green);
        QPainterPath tri;
        // A triangle pointing right, centred vertically on 12.
        tri.moveTo(9, 6);
        tri.lineTo(18, 12);
        tri.lineTo(9, 18);
        tri.closeSubpath();
        p.fillPath(tri, Qt::white);
        break;
    }
    case ImageList::Pause:
        disc(p, green);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 7, 3, 10));
        p.drawRect(QRectF(13, 7, 3, 10));
        break;
    case ImageList::Stop:
        disc(p, green);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7.5, 7.5, 9, 9));
        break;
    case ImageList::Record:
        disc(p, green);
        p.setBrush(QColor(0xe0, 0x10, 0x10));
        p.drawEllipse(QPointF(12, 12), 5.5, 5.5);
        break;
    case ImageList::Clock:
        p.setPen(QPen(QColor(0xe8, 0xe8, 0xe8), 2));
        p.setBrush(QColor(0x2a, 0x5d, 0xa8));
        p.drawEllipse(QRectF(2, 2, 20, 20));
        // Two hands from the centre: one straight up to 6, one down to the right.
        p.drawLine(QPointF(12, 12), QPointF(12, 6));
        p.drawLine(QPointF(12, 12), QPointF(16.5, 14));
        break;
    case ImageList::Check:
        p.setPen(QPen(QColor(0x3c, 0xc8, 0x50), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(5, 13), QPointF(10, 18), QPointF(19, 6)}));
        break;
    // An unknown index gives a blank, fully transparent icon.
    default:
        break;
    }
    return pixmap;
}

} // namespace

QIcon ImageList::icon(int index)
{
    // The pixmap is drawn again on every call.
    return QIcon(draw(index));
}
