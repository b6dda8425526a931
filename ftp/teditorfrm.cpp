#include "teditorfrm.h"

TEditorFrm::TEditorFrm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TEditorFrm"));
    setWindowTitle(QStringLiteral("Editor"));
    resize(800, 600);
}
