#pragma once

#include "recordings/recedit.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QCheckBox;
class QMenu;
class QTreeWidget;
namespace Ui {
class TRecEditDlg;
}

// Edits the list of recorded movies: retitle in place, reorder, delete. The caller fills it
// with the titles (row i shows entry i) and reads the rows back after the OK result.
class TRecEditDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TRecEditDlg(QWidget *parent = nullptr);
    ~TRecEditDlg() override;

    void setTitles(const QStringList &titles);
    // The rows top to bottom: the entry each shows and its caption.
    QList<Recordings::EditRow> rows() const;

    void FormShow();
    void DeleteClick();
    void ListeKeyDown(int key);
    void ListeEditing();
    void ListeEdited();
    void Umbenennen1Click();
    void UpClick();
    void DownClick();
    void AbbruchClick();
    void SaveExitClick();

    bool RecEditModified = false;
    int RecEditDeleted = 0;
    bool RecEditEditing = false;

    QTreeWidget *Liste;
    QCheckBox *ChangeFN;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void swapRows(int a, int b);

    std::unique_ptr<Ui::TRecEditDlg> m_ui;
    QMenu *m_popup;
};
