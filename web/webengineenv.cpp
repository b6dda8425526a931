/*
 * Shares OpenGL contexts for the web engine and, for effective user id 0, disables its sandbox.
 */
#include "web/webengineenv.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <unistd.h>

namespace Web {

void prepareWebEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace Web
