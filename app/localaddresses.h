#pragma once

#include <QStringList>

// Clears the list and fills it with the IPv4 addresses of this PC's interfaces that are up and
// not loopback, dotted, without any name look-up (a host name often maps to 127.0.1.1).
// Returns their number. The list may be null.
int ListLocalAddresses(QStringList *addresses);
