#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The address of the box's own web interface, from the Netzwerk page's fields. The password
// never goes into the address: an address handed to another program ends up in its history
// and in process lists, and a "#" or "@" in it would change the host. The user logs in at the
// browser's question; the internal browser answers the question itself.
namespace Web {

struct WebLogin
{
    QString host; // CfgBoxIP
    QString port; // WebPort
    bool httpLogin = false;
    QString user;     // CfgNameF
    QString password; // CfgPassF
};

// "http://" [user "@"] host ":" port, built by QUrl; the user only with the HTTP login on.
// Nothing when the port is not 1-65535 or the host is no host name or address.
std::optional<QUrl> BoxWebUrl(const WebLogin &login);

// The remote-control page of the box under that address.
QUrl remoteControlUrl(const QUrl &webUrl);

} // namespace Web
