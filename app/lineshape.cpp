/*
 * A plain QFrame filled with one solid colour, red until setColor changes it; autoFillBackground
 * lets the palette's Window colour paint the whole frame.
 */
#include "app/lineshape.h"

LineShape::LineShape(QWidget *parent)
    : LineShape(QString(), parent)
{}

LineShape::LineShape(const QString &objectName, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(objectName);
    setAutoFillBackground(true);
    setColor(Qt::red);
}

void LineShape::setColor(const QColor &color)
{
    m_color = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
}
