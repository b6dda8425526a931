#include "tattributedlg.h"

TAttributeDlg::TAttributeDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TAttributeDlg"));
    setWindowTitle(QStringLiteral("File Attribute"));
    resize(260, 200);
}
