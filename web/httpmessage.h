#pragma once

#include <QByteArray>
#include <QString>

// HTTP/1.0 as the box's web server speaks it: one GET per connection, and the reply read
// to its Content-Length or, without one, to the close of the connection.
namespace Web {

// "GET <path> HTTP/1.0", Host, and Basic authorization only when user and password are both
// non-empty. Texts travel as single bytes (Latin-1), as the PC side holds them.
QByteArray getRequest(const QString &host, quint16 port, const QString &path, const QString &user,
                      const QString &password);

// No control character (0x00-0x1F, 0x7F): a CR or LF would end the request line and let the
// rest pass for header lines of its own.
bool isRequestText(const QString &text);

class HttpResponse
{
public:
    enum class State { Incomplete, Complete, Bad };

    // Largest head and body kept; a box that sends more is not a box we talk to.
    static constexpr qsizetype maxHeadSize = 64 * 1024;
    static constexpr qsizetype maxBodySize = 16 * 1024 * 1024;

    State feed(const QByteArray &data);
    // The peer closed the connection: that ends a body without Content-Length.
    State close();
    State state() const { return m_state; }

    int statusCode() const { return m_statusCode; }
    QByteArray body() const { return m_body; }
    QString errorString() const { return m_error; }

private:
    State fail(const QString &error);
    bool parseHead(const QByteArray &head);

    QByteArray m_head;
    QByteArray m_body;
    bool m_headDone = false;
    int m_statusCode = 0;
    qint64 m_contentLength = -1;
    State m_state = State::Incomplete;
    QString m_error;
};

} // namespace Web
