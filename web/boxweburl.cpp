/*
 * Builds the box's web address from the login fields, or nothing for a bad port or host; the
 * remote-control address only replaces the path.
 */
#include "web/boxweburl.h"

namespace Web {

std::optional<QUrl> BoxWebUrl(const WebLogin &login)
{
    bool ok = false;
    const int port = login.port.trimmed().toInt(&ok);
    // The port is trimmed text: "80 " gives 80, "0" or "70000" give nothing.
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    const QString host = login.host.trimmed();
    if (host.isEmpty())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host, QUrl::StrictMode);
    // A host that StrictMode rejects leaves the host empty or the URL invalid.
    if (url.host().isEmpty() || !url.isValid())
        return std::nullopt;
    url.setPort(port);
    if (login.httpLogin && !login.user.isEmpty())
        url.setUserName(login.user); // QUrl encodes what would end the user part
    return url;
}

QUrl remoteControlUrl(const QUrl &webUrl)
{
    QUrl url = webUrl;
    url.setPath(QStringLiteral("/showRemoteControl"));
    return url;
}

} // namespace Web
