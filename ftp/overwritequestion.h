#pragma once

#include <QString>

class TOverwriteDlg;

// The "Ja / Alle / Nein" question of one batch (a button click or a menu command) before an
// item is overwritten or deleted: asked per item until "Alle" was answered.
class OverwriteQuestion
{
public:
    OverwriteQuestion(TOverwriteDlg *dialog, bool deleteMode);

    // True: go ahead with `name`; false: "Nein", leave it.
    bool confirm(const QString &name);
    bool all() const { return m_all; }

private:
    TOverwriteDlg *m_dialog;
    bool m_deleteMode;
    bool m_all = false;
};
