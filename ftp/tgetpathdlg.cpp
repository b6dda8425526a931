/*
 * Lets the user pick a local folder from a tree of the whole file system. Before exec(),
 * setSelectedPath selects and scrolls to a path. Afterwards, selectedPath reads the current tree
 * item back, and it is empty when no item is current.
 */
#include "ftp/tgetpathdlg.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

TGetPathDlg::TGetPathDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TGetPathDlg"));
    setWindowTitle(QStringLiteral("Select Path"));
    setModal(true);
    resize(360, 420);

    m_model = new QFileSystemModel(this);
    // Only folders are listed, hidden and system ones included. "." and ".." are left out so that
    // the tree does not lead back into itself.
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // An empty root path lets the model cover the whole file system and not just one folder.
    m_model->setRootPath(QString());
    DirTree = new QTreeView(this);
    DirTree->setObjectName(QStringLiteral("DirTree"));
    DirTree->setModel(m_model);
    // Only column 0, the name, stays visible; the size, type and date columns are hidden, and the
    // header goes with them.
    for (int column = 1; column < m_model->columnCount(); ++column)
        DirTree->setColumnHidden(column, true);
    DirTree->header()->hide();
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DirTree, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TGetPathDlg::setSelectedPath(const QString &path)
{
    // cleanPath removes trailing slashes and "." parts so that the model can find the folder. A
    // path the model does not know gives an invalid index, which leaves no current item.
    const QModelIndex index = m_model->index(QDir::cleanPath(path));
    DirTree->setCurrentIndex(index);
    DirTree->scrollTo(index);
}

QString TGetPathDlg::selectedPath() const
{
    const QModelIndex index = DirTree->currentIndex();
    return index.isValid() ? m_model->filePath(index) : QString();
}
