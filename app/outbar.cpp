/*
 * Builds a vertical stack of group header buttons, each followed by its icon list, which starts
 * hidden. At most one list is visible; it takes the layout's stretch and pushes the later headers
 * to the bottom. Group indexes are positions in m_groups, and this class only ever adds groups, so
 * an index stays valid once given. A click on a header switches the visible list, and a click on
 * an item is emitted again with its group and row.
 */
#include "app/outbar.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

OutBar::OutBar(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x5a, 0x6e, 0x8c));
    setPalette(pal);
}

int OutBar::addGroup(const QString &groupName, const QString &caption, const QString &listName,
                     const QList<Item> &items)
{
    const int index = m_groups.size();
    auto *header = new QPushButton(caption, this);
    header->setObjectName(groupName);
    header->setFocusPolicy(Qt::NoFocus);
    header->setMinimumHeight(22);
    header->setStyleSheet(QStringLiteral(
        "QPushButton { background: #d9dde6; border: 1px solid #8a94a8; font-weight: bold; }"
        "QPushButton:hover { background: #e8ebf1; }"));
    auto *list = new QListWidget(this);
    list->setObjectName(listName);
    list->setViewMode(QListView::IconMode);
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(false);
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Adjust);
    list->setIconSize(QSize(32, 32));
    // A fixed 116 by 64 cell with word wrap gives each caption room under its 32-pixel icon;
    // top-to-bottom flow without wrapping keeps the items in one column.
    list->setGridSize(QSize(116, 64));
    list->setWordWrap(true);
    list->setTextElideMode(Qt::ElideNone);
    list->setSpacing(0);
    list->setFrameShape(QFrame::NoFrame);
    list->setFocusPolicy(Qt::NoFocus);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setStyleSheet(
        QStringLiteral("QListWidget { background: #5a6e8c; color: white; }"
                       "QListWidget::item:selected { background: #7d91b0; color: white; }"));
    list->setItemAlignment(Qt::AlignHCenter);
    for (const Item &item : items) {
        // Some theme icons come only in small sizes; scale them so the column looks even.
        const QSize available = item.icon.actualSize(QSize(32, 32));
        const QIcon icon = available.width() >= 32
                               ? item.icon
                               : QIcon(item.icon.pixmap(available).scaled(
                                   32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        auto *row = new QListWidgetItem(icon, item.caption, list);
        row->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    list->setVisible(false);
    m_layout->addWidget(header);
    // Stretch 1 lets the visible list fill the spare height; hidden lists take no space.
    m_layout->addWidget(list, 1);
    m_groups.append({header, list});
    // The index is captured by value, so each header and list keeps reporting its own group.
    connect(header, &QPushButton::clicked, this, [this, index] { setActiveGroup(index); });
    connect(list, &QListWidget::itemClicked, this, [this, index, list](QListWidgetItem *item) {
        emit itemClicked(index, list->row(item));
    });
    // The first group added becomes active without emitting activeGroupChanged.
    if (m_active < 0) {
        m_active = index;
        list->setVisible(true);
    }
    return index;
}

void OutBar::setActiveGroup(int index)
{
    // An out-of-range index or the current one returns before any change, so no signal fires.
    if (index < 0 || index >= m_groups.size() || index == m_active)
        return;
    // m_active is valid here: a valid index means at least one group exists, and the first
    // addGroup set m_active.
    m_groups.at(m_active).list->setVisible(false);
    m_active = index;
    m_groups.at(m_active).list->setVisible(true);
    emit activeGroupChanged(index);
}

void OutBar::clickItem(int group, int item)
{
    // group must be an existing index. The active group is not switched, so the row may be
    // selected in a hidden list.
    QListWidget *list = m_groups.at(group).list;
    list->setCurrentRow(item);
    emit itemClicked(group, item);
}
