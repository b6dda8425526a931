#include "web/twebifdlg.h"

TWebifDlg::TWebifDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TWebifDlg"));
    setWindowTitle(QStringLiteral("QDX Web-Interface"));
    resize(818, 841);
}
