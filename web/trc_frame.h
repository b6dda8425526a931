#pragma once

#include <QDialog>

// The box's remote-control page.
class TRC_Frame : public QDialog
{
    Q_OBJECT

public:
    explicit TRC_Frame(QWidget *parent = nullptr);
};
