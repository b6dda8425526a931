#include "web/trc_frame.h"

TRC_Frame::TRC_Frame(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TRC_Frame"));
    setWindowTitle(QStringLiteral("Remote Control"));
    resize(274, 685);
}
