#pragma once

#include <QDialog>

// Chooses a folder on the PC.
class TGetPathDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TGetPathDlg(QWidget *parent = nullptr);
};
