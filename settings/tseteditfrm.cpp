#include "settings/tseteditfrm.h"

TSetEditFrm::TSetEditFrm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TSetEditFrm"));
    setWindowTitle(QStringLiteral("Settings Editor"));
    resize(760, 560);
}
