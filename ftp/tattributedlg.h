#pragma once

#include <QDialog>

// Sets the permission value of a box file.
class TAttributeDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TAttributeDlg(QWidget *parent = nullptr);
};
