/*
 * Collects the IPv4 addresses of active, non-loopback interfaces straight from QNetworkInterface,
 * in interface order.
 */
#include "app/localaddresses.h"

#include <QHostAddress>
#include <QNetworkInterface>

int ListLocalAddresses(QStringList *addresses)
{
    if (addresses)
        addresses->clear();
    QStringList found;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            const QHostAddress address = entry.ip();
            // Each address is checked for loopback as well as the interface flag, so a 127.x
            // address is left out on any interface.
            if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback())
                continue;
            const QString dotted = address.toString();
            // The same address on two interfaces counts once, so the return value is the number of
            // distinct addresses.
            if (!found.contains(dotted))
                found.append(dotted);
        }
    }
    if (addresses)
        *addresses = found;
    return static_cast<int>(found.size());
}
