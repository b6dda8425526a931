#pragma once

#include <QDialog>

// Edits services, bouquets and timers of a settings folder.
class TSetEditFrm : public QDialog
{
    Q_OBJECT

public:
    explicit TSetEditFrm(QWidget *parent = nullptr);
};
