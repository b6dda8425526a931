#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// One-line input with a prompt: the caller sets Label1 and Edit1, runs exec() and reads Edit1
// on the OK result.
class TEditDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TEditDlg(QWidget *parent = nullptr);

    QLabel *Label1;
    QLineEdit *Edit1;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

protected:
    void showEvent(QShowEvent *event) override;
};
