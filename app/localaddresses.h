#pragma once

#include <QStringList>

// Clears the list and fills it with the IPv4 addresses of this PC's host name, dotted.
// Returns their number; 0 when the host name or its look-up fails. The list may be null.
int ListLocalAddresses(QStringList *addresses);
