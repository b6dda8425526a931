#include "tprogressfrm.h"

TProgressFrm::TProgressFrm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TProgressFrm"));
    setWindowTitle(QStringLiteral("Progress"));
    resize(300, 90);
}
