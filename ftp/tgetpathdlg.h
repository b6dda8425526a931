#pragma once

#include <QDialog>

class QFileSystemModel;
class QPushButton;
class QTreeView;

// Chooses a folder on the PC: the caller sets the selected path, runs exec() and reads it back
// on the OK result.
class TGetPathDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TGetPathDlg(QWidget *parent = nullptr);

    void setSelectedPath(const QString &path);
    QString selectedPath() const;

    QTreeView *DirTree;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

private:
    QFileSystemModel *m_model;
};
