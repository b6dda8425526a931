// The recordings editor: moving blocks of rows, deleting, and what its save button answers.
#include "recordings/treceditdlg.h"
#include "scriptedprompter.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

class TstRecEditDlg : public QObject
{
    Q_OBJECT

    static QStringList ids(const TRecEditDlg &dialog)
    {
        // Each row keeps the id it got from setTitles, which numbers the titles 0 to 4 in order,
        // so the list shows where every row came from.
        QStringList list;
        for (const Recordings::EditRow &row : dialog.rows())
            list << QString::number(row.id);
        return list;
    }
    static void select(TRecEditDlg &dialog, const QList<int> &rows)
    {
        // Clears first so a selection left from an earlier step does not join the new one.
        dialog.Liste->clearSelection();
        for (int row : rows)
            dialog.Liste->topLevelItem(row)->setSelected(true);
    }

private slots:
    void movesDeletesAndSaves()
    {
        ScriptedPrompter prompter;
        TRecEditDlg dialog;
        dialog.setTitles({"A", "B", "C", "D", "E"});
        dialog.FormShow();
        QVERIFY(!dialog.ChangeFN->isChecked());

        select(dialog, {1, 2}); // a block moves up together
        dialog.UpClick();
        // Rows 1 and 2 step over row 0 together: 0 1 2 3 4 becomes 1 2 0 3 4.
        QCOMPARE(ids(dialog), (QStringList{"1", "2", "0", "3", "4"}));
        dialog.UpClick(); // its first row is at the top: nothing moves
        QCOMPARE(ids(dialog), (QStringList{"1", "2", "0", "3", "4"}));
        // The selection followed the moved block to the top, which is why the second Up left the
        // order alone.
        select(dialog, {3, 4});
        dialog.DownClick();
        // The block already holds the last two rows, so Down moves nothing.
        QCOMPARE(ids(dialog), (QStringList{"1", "2", "0", "3", "4"}));
        select(dialog, {0});
        dialog.DownClick();
        // A single row swaps with its lower neighbour, ids 1 and 2 trade places, and the title B
        // travels with id 1.
        QCOMPARE(ids(dialog), (QStringList{"2", "1", "0", "3", "4"}));
        QCOMPARE(dialog.rows().at(1).title, QString("B"));

        select(dialog, {0, 4});
        dialog.RecEditEditing = true; // the Delete key belongs to the title being edited
        dialog.ListeKeyDown(Qt::Key_Delete);
        QCOMPARE(dialog.rows().size(), 5);
        dialog.RecEditEditing = false;
        dialog.ListeKeyDown(Qt::Key_Delete);
        // Positions 0 and 4 hold ids 2 and 4, so 2 1 0 3 4 becomes 1 0 3, and the deletion count
        // that the save prompt quotes reaches 2.
        QCOMPARE(ids(dialog), (QStringList{"1", "0", "3"}));
        QCOMPARE(dialog.RecEditDeleted, 2);

        QSignalSpy finished(&dialog, &QDialog::finished);
        prompter.setNextAnswers({false});
        dialog.SaveExitClick(); // No keeps the dialog open
        QCOMPARE(finished.size(), 0);
        QCOMPARE(prompter.shown.last().text,
                 QString("Save and reload modified recordings.epl:\n[ 2 Movies will be "
                         "deleted! ]\nAre You shure?"));
        prompter.setNextAnswers({true});
        dialog.SaveExitClick();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void saveWithoutChangesCancels()
    {
        ScriptedPrompter prompter;
        TRecEditDlg dialog;
        dialog.setTitles({"A", "B"});
        dialog.FormShow();
        // Nothing was moved, deleted or edited, so saving rejects the dialog without asking.
        dialog.SaveExitClick();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(prompter.shown.isEmpty());

        dialog.FormShow();
        dialog.Liste->topLevelItem(1)->setText(0, "Neu"); // an edit in place
        // Changing an item's text directly marks the dialog modified, and rows() reads the new
        // title back from the tree.
        QVERIFY(dialog.RecEditModified);
        QCOMPARE(dialog.rows().at(1).title, QString("Neu"));
    }
};

QTEST_MAIN(TstRecEditDlg)
#include "tst_treceditdlg.moc"
