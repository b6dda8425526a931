#pragma once

#include <QColor>
#include <QLabel>

// A captioned panel that reports clicks: the exit panel, the indicators, the launchers.
class ClickPanel : public QLabel
{
    Q_OBJECT

public:
    explicit ClickPanel(const QString &objectName, const QString &caption = {},
                        QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    void setLowered(bool lowered);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor m_color;
};
