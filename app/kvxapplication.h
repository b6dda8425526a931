#pragma once

#include <QApplication>

// The application object of KVX: an exception that escapes an event handler is shown to the
// user and the event loop goes on, so the window stays usable and the settings are still
// written at exit.
class KvxApplication : public QApplication
{
    Q_OBJECT

public:
    KvxApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
