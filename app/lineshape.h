#pragma once

#include <QColor>
#include <QFrame>

// One straight connection line of the network diagram; its colour says whether that leg of the
// path answered.
class LineShape : public QFrame
{
    Q_OBJECT

public:
    explicit LineShape(QWidget *parent = nullptr); // for Designer files, which name it
    explicit LineShape(const QString &objectName, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return m_color; }

private:
    QColor m_color;
};
