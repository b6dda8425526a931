#pragma once

#include <QFrame>
#include <QList>

class QLabel;

// A status bar of fixed-width panels with centred text; small widgets can sit at the left edge
// of a panel (the connection indicators).
class PanelStatusBar : public QFrame
{
    Q_OBJECT

public:
    explicit PanelStatusBar(const QList<int> &widths, QWidget *parent = nullptr);

    int panelCount() const { return m_panels.size(); }
    QString panelText(int index) const;
    void setPanelText(int index, const QString &text);
    QLabel *panel(int index) const { return m_panels.at(index); }
    // Left of the panel: the summed widths of the panels before it.
    int panelLeft(int index) const;
    void addIndicator(int panelIndex, QWidget *indicator);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeIndicators();

    QList<QLabel *> m_panels;
    QList<int> m_widths;
    QList<std::pair<int, QWidget *>> m_indicators;
};
