#pragma once

#include <QDialog>

// Asks Ja / Alle / Nein before a file is overwritten or deleted.
class TOverwriteDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TOverwriteDlg(QWidget *parent = nullptr);
};
