#include "teditdlg.h"

TEditDlg::TEditDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TEditDlg"));
    setWindowTitle(QStringLiteral("Editor"));
    resize(340, 120);
}
