/*
 * Builds the movie-list editor. It is a two-column tree: column 0 holds a title that can be edited
 * in place, and column 1 holds the number of the index entry the row came from, so rows() can
 * report renames, moves and deletions as pairs. A private delegate marks the start of an in-place
 * edit, and the closeEditor and itemChanged signals mark its end, so RecEditEditing is true only
 * while an editor is open. Delete, Up, Down and rename are reached from the buttons, the context
 * menu and the Delete key. Each change sets RecEditModified, which SaveExitClick checks, and every
 * showing resets the flags.
 */
#include "recordings/treceditdlg.h"

#include "app/messagebox.h"
#include "ui_treceditdlg.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSet>
#include <QStyledItemDelegate>

namespace {

// Only the title is edited in place; the dialog learns when an edit starts and ends.
class TitleDelegate : public QStyledItemDelegate
{
public:
    TitleDelegate(TRecEditDlg *dialog)
        : QStyledItemDelegate(dialog)
        , m_dialog(dialog)
    {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        // Column 1 holds the source entry number that rows() parses back, so it gets no editor and
        // the link between row and entry stays intact.
        if (index.column() != 0)
            return nullptr;
        // Set before the editor opens; closeEditor or itemChanged clears it again, and
        // ListeKeyDown ignores Delete while it is set.
        m_dialog->ListeEditing();
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

private:
    TRecEditDlg *m_dialog;
};

} // namespace

TRecEditDlg::TRecEditDlg(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TRecEditDlg>())
{
    m_ui->setupUi(this);
    Liste = m_ui->Liste;
    ChangeFN = m_ui->ChangeFN;
    // The title column takes the spare width, while the number column stays fixed at 56 pixels.
    Liste->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    Liste->header()->resizeSection(1, 56);
    // The dialog is the delegate's parent, so the delegate is deleted with the dialog.
    Liste->setItemDelegate(new TitleDelegate(this));
    // Lets eventFilter catch the Delete key on the list before the tree handles it.
    Liste->installEventFilter(this);
    m_popup = new QMenu(Liste);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    m_popup->addActions({m_ui->Umbenennen1, m_ui->Lschen1, m_ui->Hoch1, m_ui->Runter1});

    connect(Liste, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_popup->popup(Liste->viewport()->mapToGlobal(pos)); });
    // closeEditor also fires when an edit is cancelled, where itemChanged does not, so the flag is
    // cleared without counting a modification.
    connect(Liste->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this] { RecEditEditing = false; });
    // Only title changes count as edits; setTitles, DeleteClick and swapRows block signals, so
    // their own text changes never arrive here.
    connect(Liste, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *, int column) {
        if (column == 0)
            ListeEdited();
    });
    connect(m_ui->Delete, &QPushButton::clicked, this, &TRecEditDlg::DeleteClick);
    connect(m_ui->Lschen1, &QAction::triggered, this, &TRecEditDlg::DeleteClick);
    connect(m_ui->Up, &QPushButton::clicked, this, &TRecEditDlg::UpClick);
    connect(m_ui->Hoch1, &QAction::triggered, this, &TRecEditDlg::UpClick);
    connect(m_ui->Down, &QPushButton::clicked, this, &TRecEditDlg::DownClick);
    connect(m_ui->Runter1, &QAction::triggered, this, &TRecEditDlg::DownClick);
    connect(m_ui->Umbenennen1, &QAction::triggered, this, &TRecEditDlg::Umbenennen1Click);
    connect(m_ui->Abbruch, &QPushButton::clicked, this, &TRecEditDlg::AbbruchClick);
    connect(m_ui->SaveExit, &QPushButton::clicked, this, &TRecEditDlg::SaveExitClick);
}

TRecEditDlg::~TRecEditDlg() = default;

void TRecEditDlg::setTitles(const QStringList &titles)
{
    // Blocks itemChanged so that filling the list is not taken for a user edit.
    const QSignalBlocker block(Liste);
    Liste->clear();
    QList<QTreeWidgetItem *> items;
    for (int i = 0; i < titles.size(); ++i) {
        // The index i is kept as text, e.g. titles {"A","B"} give rows ("A","0") and ("B","1").
        auto *item = new QTreeWidgetItem({titles.at(i), QString::number(i)});
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        items.append(item);
    }
    Liste->addTopLevelItems(items);
}

QList<Recordings::EditRow> TRecEditDlg::rows() const
{
    QList<Recordings::EditRow> rows;
    for (int i = 0; i < Liste->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = Liste->topLevelItem(i);
        // After B is moved above A this yields {1,"B"} then {0,"A"}; a deleted row simply has no
        // pair.
        rows.append({item->text(1).toInt(), item->text(0)});
    }
    return rows;
}

void TRecEditDlg::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TRecEditDlg::FormShow()
{
    // Reset on each showing, so a dialog that is shown again starts out unmodified.
    RecEditModified = false;
    RecEditDeleted = 0;
    RecEditEditing = false;
}

bool TRecEditDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true consumes the key, so the tree never sees it.
    if (watched == Liste && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        ListeKeyDown(Qt::Key_Delete);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TRecEditDlg::DeleteClick()
{
    // All rows out and the kept ones back in one go: row by row, a long list would be moved
    // up once for every deleted row.
    const QList<QTreeWidgetItem *> selectedRows = Liste->selectedItems();
    if (selectedRows.isEmpty())
        return;
    const QSet<QTreeWidgetItem *> selected(selectedRows.begin(), selectedRows.end());
    // Taking out and adding back every row would otherwise emit itemChanged for the tree.
    const QSignalBlocker block(Liste);
    const QList<QTreeWidgetItem *> rows = Liste->invisibleRootItem()->takeChildren();
    QList<QTreeWidgetItem *> kept;
    kept.reserve(rows.size());
    for (QTreeWidgetItem *row : rows) {
        if (selected.contains(row)) { // taken out, a row no longer knows it was selected
            delete row;
            // The count is shown as a warning in the save question.
            RecEditModified = true;
            ++RecEditDeleted;
        } else {
            kept.append(row);
        }
    }
    Liste->addTopLevelItems(kept);
}

void TRecEditDlg::ListeKeyDown(int key)
{
    if (key == Qt::Key_Delete && !RecEditEditing)
        DeleteClick();
}

void TRecEditDlg::ListeEditing()
{
    RecEditEditing = true;
}

void TRecEditDlg::ListeEdited()
{
    RecEditModified = true;
    RecEditEditing = false;
}

void TRecEditDlg::Umbenennen1Click()
{
    if (QTreeWidgetItem *item = Liste->currentItem())
        Liste->editItem(item, 0);
}

void TRecEditDlg::swapRows(int a, int b)
{
    const QSignalBlocker block(Liste); // a move is no edit of a title
    QTreeWidgetItem *first = Liste->topLevelItem(a);
    QTreeWidgetItem *second = Liste->topLevelItem(b);
    // Only the texts are swapped, both columns together, so a title keeps its entry number:
    // (A,0),(B,1) becomes (B,1),(A,0).
    for (int column = 0; column < 2; ++column) {
        const QString text = first->text(column);
        first->setText(column, second->text(column));
        second->setText(column, text);
    }
    // The selection follows the moved text, so repeated clicks keep moving the same title;
    // NoUpdate makes it current without touching the selection again.
    first->setSelected(false);
    second->setSelected(true);
    Liste->setCurrentItem(second, 0, QItemSelectionModel::NoUpdate);
    RecEditModified = true;
}

void TRecEditDlg::UpClick()
{
    // Runs top to bottom: with rows 1 and 2 selected, row 1 moves to 0, then row 2 moves to 1. If
    // the top row is selected, nothing moves at all.
    for (int i = 0; i < Liste->topLevelItemCount(); ++i) {
        if (!Liste->topLevelItem(i)->isSelected())
            continue;
        if (i == 0)
            return;
        swapRows(i, i - 1);
    }
}

void TRecEditDlg::DownClick()
{
    // Mirror of UpClick: it scans bottom to top and stops before any swap when the last row is
    // selected.
    for (int i = Liste->topLevelItemCount() - 1; i >= 0; --i) {
        if (!Liste->topLevelItem(i)->isSelected())
            continue;
        if (i == Liste->topLevelItemCount() - 1)
            return;
        swapRows(i, i + 1);
    }
}

void TRecEditDlg::AbbruchClick()
{
    reject();
}

void TRecEditDlg::SaveExitClick()
{
    // With nothing changed the dialog closes as a cancel, so the caller has nothing to save.
    if (!RecEditModified) {
        reject();
        return;
    }
    QString question = QStringLiteral("Save and reload modified recordings.epl:");
    if (RecEditDeleted != 0)
        question += QStringLiteral("\n[ %1 Movies will be deleted! ]").arg(RecEditDeleted);
    question += QStringLiteral("\nAre You shure?");
    // If the user answers no, the dialog stays open and keeps the edits.
    if (AskYesNo(question))
        accept();
}
