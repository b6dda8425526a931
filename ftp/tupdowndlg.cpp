#include "tupdowndlg.h"

TUpDownDlg::TUpDownDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TUpDownDlg"));
    setWindowTitle(QStringLiteral("Upload"));
    resize(420, 200);
}
