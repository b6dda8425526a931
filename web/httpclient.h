#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// The HTTP client behind the box commands: one GET at a time, HTTP/1.0 to port 80 of the box,
// Basic authorization when both user and password are set, the reply body kept in memory.
// get() waits in the event loop, so the window stays alive and handlers may run meanwhile.
namespace Web {

class HttpClient : public QObject
{
    Q_OBJECT

public:
    enum class Result {
        Succeeded, // a whole reply with a 2xx status; succeeded() was emitted
        Failed,    // refused, unreachable, time-out, cut off, bad or non-2xx reply; failed()
        NotSent,   // no host in the URL, or this client is still busy: no signal at all
        Invalid,   // a control character (CR, LF, NUL, ...) in host or path; nothing sent, no
                   // signal, errorString() says why
    };

    explicit HttpClient(QObject *parent = nullptr);

    QString user() const { return m_user; }
    void setUser(const QString &user) { m_user = user; }
    QString password() const { return m_password; }
    void setPassword(const QString &password) { m_password = password; }

    // Milliseconds without any progress (connect, bytes out, bytes in) before the request
    // fails; 30000.
    int timeout() const { return m_timeoutMs; }
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    // The box serves on 80 (also meant by 0); a test puts its scripted server elsewhere.
    quint16 port() const { return m_port; }
    void setPort(quint16 port) { m_port = port; }

    // `url` is the host (the box's address) directly followed by the path: "192.168.0.5/cgi-bin/
    // admin?command=standby"; the host ends at the first "/". Returns after succeeded() or
    // failed() has been handled.
    Result get(const QString &url);

    // Of the last request that was sent or refused as Invalid: the body as far as it came, the
    // status code (0 when no status line came), and why it failed (empty after success).
    QByteArray body() const { return m_body; }
    int statusCode() const { return m_statusCode; }
    QString errorString() const { return m_error; }

signals:
    void succeeded();
    void failed(const QString &error);
    // End of the transfer, before succeeded() or failed().
    void finished();

private:
    QString m_user;
    QString m_password;
    int m_timeoutMs = 30000;
    quint16 m_port = 80;
    QByteArray m_body;
    int m_statusCode = 0;
    QString m_error;
    bool m_busy = false;
};

} // namespace Web
