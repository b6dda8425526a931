#include "kvxwindows.h"
#include "quitsignals.h"
#include "tform1.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <exception>
#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvex Control"));
    QApplication::setQuitOnLastWindowClosed(false); // the main window's close quits

    const std::unique_ptr<TForm1> mainWindow(CreateKvxWindows().Form1);
    InstallQuitSignals([&mainWindow] { mainWindow->BeendenClick(); });
    mainWindow->show();
    // Some window systems never activate a window (no window manager under Xvfb); the first
    // showing must load the settings all the same.
    QTimer::singleShot(0, mainWindow.get(), [&mainWindow] {
        if (mainWindow->LoadCount == 0)
            mainWindow->FormActivate();
    });
    try {
        return app.exec();
    } catch (const std::exception &error) {
        QMessageBox::critical(nullptr, QApplication::applicationName(),
                              QString::fromLocal8Bit(error.what()));
        return 1;
    }
}
