/*
 * Wraps every event delivery in a try block; a caught exception becomes a notice titled "Fehler",
 * and the event is then reported as not handled.
 */
#include "app/kvxapplication.h"

#include "app/messagebox.h"

#include <exception>

KvxApplication::KvxApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{}

bool KvxApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ShowNotice(QString::fromLocal8Bit(error.what()), QStringLiteral("Fehler"));
    } catch (...) {
        ShowNotice(QStringLiteral("Unknown error"), QStringLiteral("Fehler"));
    }
    return false;
}
