#include "recordings/treceditdlg.h"

TRecEditDlg::TRecEditDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TRecEditDlg"));
    setWindowTitle(QStringLiteral("Recordings Editor"));
    resize(460, 420);
}
