#include "connection/tsucheipdlg.h"

TSucheIPDlg::TSucheIPDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TSucheIPDlg"));
    setWindowTitle(QStringLiteral("IP Adresse suchen "));
    resize(420, 380);
}
