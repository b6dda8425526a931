/*
 * Builds GET request bytes and parses a reply incrementally. feed collects bytes up to the blank
 * line after the head, parses status and Content-Length, then appends body bytes until the length
 * is reached; close ends a reply when the connection closes. Once the state leaves Incomplete,
 * both calls only return it, and fail sets the error together with Bad.
 */
#include "web/httpmessage.h"

#include <QList>

#include <algorithm>

namespace Web {

bool isRequestText(const QString &text)
{
    // Only code units below 0x20 and 0x7F itself are refused; every other character passes.
    return std::none_of(text.cbegin(), text.cend(),
                        [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

QByteArray getRequest(const QString &host, quint16 port, const QString &path, const QString &user,
                      const QString &password)
{
    QByteArray request = "GET " + path.toLatin1() + " HTTP/1.0\r\n";
    // [rfc7230] 5.4. Host: the port only when it is not the default one.
    request += "Host: " + host.toLatin1();
    if (port != 80)
        request += ':' + QByteArray::number(port);
    request += "\r\n";
    // The credential is the base64 of "user:password".
    if (!user.isEmpty() && !password.isEmpty())
        request += "Authorization: Basic "
                   + (user.toLatin1() + ':' + password.toLatin1()).toBase64() + "\r\n";
    request += "\r\n";
    return request;
}

HttpResponse::State HttpResponse::fail(const QString &error)
{
    // Returns Bad so callers can return its result directly.
    m_error = error;
    m_state = State::Bad;
    return m_state;
}

// [rfc1945] 6. Status-Line = HTTP-Version SP Status-Code SP Reason-Phrase CRLF; header lines
// follow up to an empty line. Some servers end their lines with LF alone.
bool HttpResponse::parseHead(const QByteArray &head)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    const QByteArray statusLine = lines.value(0);
    if (!statusLine.startsWith("HTTP/"))
        return false;
    const QList<QByteArray> parts = statusLine.split(' ');
    bool ok = false;
    const int code = parts.value(1).toInt(&ok);
    // The code must be exactly three digits and at least 100, e.g. "HTTP/1.0 200 OK" gives 200,
    // while "99" or "099" fail.
    if (!ok || parts.value(1).size() != 3 || code < 100)
        return false;
    m_statusCode = code;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines with no name before the colon are skipped; a repeated Content-Length keeps the
        // last one.
        if (colon <= 0)
            continue;
        if (lines[i].left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0) {
            const qint64 length = lines[i].mid(colon + 1).trimmed().toLongLong(&ok);
            if (!ok || length < 0)
                return false;
            m_contentLength = length;
        }
    }
    return true;
}

HttpResponse::State HttpResponse::feed(const QByteArray &data)
{
    if (m_state != State::Incomplete)
        return m_state;
    if (!m_headDone) {
        m_head += data;
        qsizetype end = m_head.indexOf("\r\n\r\n");
        qsizetype bodyStart = end + 4;
        const qsizetype lfEnd = m_head.indexOf("\n\n");
        // The earlier terminator wins, so a head ended by LF alone is accepted: for "HTTP/1.0 200
        // OK\n\nabc" the end is 15 and the body starts at 17 with "abc".
        if (lfEnd >= 0 && (end < 0 || lfEnd < end)) {
            end = lfEnd;
            bodyStart = lfEnd + 2;
        }
        if (end < 0) {
            // The head limit applies only while no terminator has been found.
            if (m_head.size() > maxHeadSize)
                return fail(QStringLiteral("reply head too long"));
            return m_state;
        }
        m_headDone = true;
        if (!parseHead(m_head.left(end)))
            return fail(QStringLiteral("no HTTP reply"));
        // Bytes after the terminator in the same chunk are the start of the body.
        m_body = m_head.mid(bodyStart);
        m_head.clear();
    } else {
        m_body += data;
    }
    if (m_body.size() > maxBodySize)
        return fail(QStringLiteral("reply too long"));
    if (m_contentLength >= 0 && m_body.size() >= m_contentLength) {
        // Bytes past Content-Length are dropped, e.g. length 5 and "hello world" give "hello"; a
        // length of 0 completes on the head alone.
        m_body.truncate(m_contentLength);
        m_state = State::Complete;
    }
    return m_state;
}

HttpResponse::State HttpResponse::close()
{
    if (m_state != State::Incomplete)
        return m_state;
    if (!m_headDone)
        return fail(m_head.isEmpty() ? QStringLiteral("connection closed without a reply")
                                     : QStringLiteral("connection closed in the reply head"));
    // A known length not reached by the close means a cut-off body; without one, the close itself
    // ends the body.
    if (m_contentLength >= 0)
        return fail(QStringLiteral("connection closed before the end of the body"));
    m_state = State::Complete;
    return m_state;
}

} // namespace Web
