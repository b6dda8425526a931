#pragma once

#include <QDialog>

// Countdown or plain progress window.
class TProgressFrm : public QDialog
{
    Q_OBJECT

public:
    explicit TProgressFrm(QWidget *parent = nullptr);
};
