/*
 * Asks the overwrite dialog once per item of a batch and remembers an "Alle" answer, after which
 * every further item is confirmed without asking.
 */
#include "ftp/overwritequestion.h"

#include "ftp/toverwritedlg.h"

#include <QLabel>

OverwriteQuestion::OverwriteQuestion(TOverwriteDlg *dialog, bool deleteMode)
    : m_dialog(dialog)
    , m_deleteMode(deleteMode)
{}

bool OverwriteQuestion::confirm(const QString &name)
{
    if (m_all)
        return true;
    m_dialog->DeleteMode = m_deleteMode;
    m_dialog->Datei->setText(name);
    m_dialog->exec();
    m_all = m_dialog->OverwriteAnswer == TOverwriteDlg::AnswerAll;
    return m_dialog->OverwriteAnswer != TOverwriteDlg::AnswerNo;
}
