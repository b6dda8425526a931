#pragma once

#include <QDialog>

// The box's web interface.
class TWebifDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TWebifDlg(QWidget *parent = nullptr);
};
