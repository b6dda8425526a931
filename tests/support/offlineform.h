#pragma once

#include "app/tform1.h"
#include "connection/connectionarea.h"

#include <QtGlobal>

// Window tests never reach the network: the settings load does not reconnect, and a ping to
// anything but loopback stops the test program before a packet leaves.
inline void requireLoopback(const QString &address)
{
    if (!address.trimmed().startsWith(QLatin1String("127.")))
        qFatal("a test tried to reach %s", qPrintable(address));
}

inline int loopbackOnlyPing(const QString &address)
{
    requireLoopback(address);
    return -1;
}

inline void keepOffline(TForm1 &window)
{
    window.ReconnectOnLoad = false;
    window.connectionArea()->PingHost = loopbackOnlyPing;
}
