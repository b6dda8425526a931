#pragma once

#include <QDialog>

// Runs one file or folder transfer with its own FTP session.
class TUpDownDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TUpDownDlg(QWidget *parent = nullptr);
};
