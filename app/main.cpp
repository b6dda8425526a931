#include "app/kvxapplication.h"
#include "app/kvxwindows.h"
#include "app/quitsignals.h"
#include "app/tform1.h"
#include "web/webengineenv.h"

#include <QTimer>

#include <memory>

int main(int argc, char *argv[])
{
    Web::prepareWebEngine();
    KvxApplication app(argc, argv);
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
    return app.exec();
}
