#pragma once

#include <QDialog>

// IP search: finds the box or the router by a ping sweep of the PC's network.
class TSucheIPDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TSucheIPDlg(QWidget *parent = nullptr);
};
