#include "tindrowindow.h"

#include <QApplication>

// Tindro takes no arguments: KVX starts it beside the image file and waits until it ends.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TForm1 form;
    form.show();
    return app.exec();
}
