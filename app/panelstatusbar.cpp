/*
 * Builds a row of fixed-width, sunken, centred labels and lays small indicator widgets over the
 * left edge of chosen panels. The constructor keeps the widths because placeIndicators finds each
 * panel's left edge by summing them. addIndicator and resizeEvent both run that placement again.
 */
#include "app/panelstatusbar.h"

#include <QHBoxLayout>
#include <QLabel>

PanelStatusBar::PanelStatusBar(const QList<int> &widths, QWidget *parent)
    : QFrame(parent)
    , m_widths(widths)
{
    auto *layout = new QHBoxLayout(this);
    // Zero margins and spacing make each label start exactly at the sum of the widths before it,
    // which panelLeft relies on.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const int width : widths) {
        auto *label = new QLabel(this);
        label->setFixedWidth(width);
        label->setAlignment(Qt::AlignCenter);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        layout->addWidget(label);
        m_panels.append(label);
    }
    layout->addStretch(1);
    setFixedHeight(22);
}

QString PanelStatusBar::panelText(int index) const
{
    return m_panels.at(index)->text();
}

void PanelStatusBar::setPanelText(int index, const QString &text)
{
    m_panels.at(index)->setText(text);
}

int PanelStatusBar::panelLeft(int index) const
{
    int left = 0;
    for (int i = 0; i < index; ++i)
        left += m_widths.at(i);
    return left;
}

void PanelStatusBar::addIndicator(int panelIndex, QWidget *indicator)
{
    indicator->setParent(this);
    m_indicators.append({panelIndex, indicator});
    placeIndicators();
    indicator->show();
    indicator->raise();
}

void PanelStatusBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    placeIndicators();
}

void PanelStatusBar::placeIndicators()
{
    // Example: with widths 200 and 60, an indicator in panel 2 goes to x 264 and y 4, and is 12
    // wide and 16 high at the fixed height of 22.
    for (const auto &[panelIndex, indicator] : std::as_const(m_indicators))
        indicator->setGeometry(panelLeft(panelIndex) + 4, 4, 12, height() - 6);
}
