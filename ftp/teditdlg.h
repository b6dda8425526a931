#pragma once

#include <QDialog>

// One-line input with a prompt.
class TEditDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TEditDlg(QWidget *parent = nullptr);
};
