#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>

class QListWidget;
class QPushButton;
class QVBoxLayout;

// Outlook-style bar: a column of group headers; the active group shows its item list between
// its header and the headers below it.
class OutBar : public QWidget
{
    Q_OBJECT

public:
    struct Item
    {
        QString caption;
        QIcon icon;
    };

    explicit OutBar(QWidget *parent = nullptr);

    int addGroup(const QString &groupName, const QString &caption, const QString &listName,
                 const QList<Item> &items);
    int groupCount() const { return m_groups.size(); }
    int activeGroup() const { return m_active; }
    // Emits activeGroupChanged when the group really changes.
    void setActiveGroup(int index);
    QPushButton *groupButton(int index) const { return m_groups.at(index).header; }
    QListWidget *groupList(int index) const { return m_groups.at(index).list; }
    // Acts as a click on the item, as the user's click does.
    void clickItem(int group, int item);

signals:
    void activeGroupChanged(int index);
    void itemClicked(int group, int item);

private:
    struct Group
    {
        QPushButton *header;
        QListWidget *list;
    };

    QVBoxLayout *m_layout;
    QList<Group> m_groups;
    int m_active = -1;
};
