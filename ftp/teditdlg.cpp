/*
 * Builds a modal one-line input dialog: a prompt label above a line edit, and a right-aligned row
 * with OK and Cancel. OK is the default button, so Return accepts, and Cancel rejects. Every show
 * puts the focus into the edit field.
 */
#include "ftp/teditdlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TEditDlg::TEditDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TEditDlg"));
    setWindowTitle(QStringLiteral("Editor"));
    setModal(true);
    resize(340, 120);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject); // Escape does the same
}

void TEditDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // This runs on every show, so a dialog that is reused also starts with the cursor in the edit
    // field and not on a button.
    Edit1->setFocus();
}
