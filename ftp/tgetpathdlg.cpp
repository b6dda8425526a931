#include "tgetpathdlg.h"

TGetPathDlg::TGetPathDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TGetPathDlg"));
    setWindowTitle(QStringLiteral("Select Path"));
    resize(360, 420);
}
