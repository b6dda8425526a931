#include "localaddresses.h"

#include <QHostAddress>
#include <QHostInfo>

int ListLocalAddresses(QStringList *addresses)
{
    if (addresses)
        addresses->clear();
    const QString name = QHostInfo::localHostName();
    if (name.isEmpty())
        return 0;
    const QHostInfo info = QHostInfo::fromName(name);
    if (info.error() != QHostInfo::NoError)
        return 0;
    int count = 0;
    for (const QHostAddress &address : info.addresses()) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        const QString dotted = address.toString();
        if (addresses) {
            if (addresses->contains(dotted))
                continue;
            addresses->append(dotted);
        }
        ++count;
    }
    return count;
}
