/*
 * A QLabel made to look and act like a button, with a raised or sunken frame, a hand cursor, an
 * optional filled background and a clicked signal.
 */
#include "app/clickpanel.h"

#include <QMouseEvent>

ClickPanel::ClickPanel(const QString &objectName, const QString &caption, QWidget *parent)
    : QLabel(caption, parent)
{
    setObjectName(objectName);
    setAlignment(Qt::AlignCenter);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setCursor(Qt::PointingHandCursor);
}

void ClickPanel::setColor(const QColor &color)
{
    m_color = color;
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
}

void ClickPanel::setLowered(bool lowered)
{
    setFrameShadow(lowered ? QFrame::Sunken : QFrame::Raised);
}

void ClickPanel::mouseReleaseEvent(QMouseEvent *event)
{
    // Emits only for a left-button release that is still inside the panel, so dragging off cancels
    // the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}
