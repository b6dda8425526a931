#pragma once

#include <QDialog>

// Edits the list of recorded movies.
class TRecEditDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TRecEditDlg(QWidget *parent = nullptr);
};
