#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

// The permission value of a box file as three octal digits ("644") and nine check boxes:
// A owner, B group, C other; 4 read, 2 write, 1 execute.
class TAttributeDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TAttributeDlg(QWidget *parent = nullptr);

    void FormShow();
    void CheckBoxClick();
    void PresetClick(int value);

    QString AttrValue;

    QCheckBox *A4, *B4, *C4, *A2, *B2, *C2, *A1, *B1, *C1;
    QLabel *Panel1;
    QPushButton *VA1, *VA2, *VA3;
    QPushButton *OKBtn, *CancelBtn;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadBoxes();
    QCheckBox *box(int column, int bit) const;

    bool m_updating = false;
};
