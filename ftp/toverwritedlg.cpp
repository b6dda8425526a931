#include "toverwritedlg.h"

TOverwriteDlg::TOverwriteDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TOverwriteDlg"));
    setWindowTitle(QStringLiteral("Datei Operation"));
    resize(380, 140);
}
