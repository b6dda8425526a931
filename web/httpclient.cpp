/*
 * Performs one blocking HTTP/1.0 GET over a QTcpSocket. The URL is split into host and path,
 * getRequest builds the request bytes, and each received chunk is fed into an HttpResponse whose
 * state decides the outcome. Socket signals and an idle timer all lead into one end step that
 * records the error and emits finished. After the wait, the socket is detached and aborted, body
 * and status are copied out, and succeeded or failed is emitted.
 */
#include "web/httpclient.h"

#include "app/waitforsignal.h"
#include "web/httpmessage.h"

#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

namespace Web {

HttpClient::HttpClient(QObject *parent)
    : QObject(parent)
{}

HttpClient::Result HttpClient::get(const QString &url)
{
    if (m_busy)
        return Result::NotSent;
    // Names from the box end up in paths (add-ons): refused before anything is sent.
    if (!isRequestText(url)) {
        m_body.clear();
        m_statusCode = 0;
        m_error = QStringLiteral("control character in the request");
        return Result::Invalid;
    }
    const qsizetype slash = url.indexOf(QLatin1Char('/'));
    const QString host = (slash < 0 ? url : url.left(slash)).trimmed();
    const QString path = slash < 0 ? QStringLiteral("/") : url.mid(slash);
    if (host.isEmpty())
        return Result::NotSent;

    // A port of 0 also means 80.
    const quint16 port = m_port ? m_port : 80;
    m_body.clear();
    m_statusCode = 0;
    m_error.clear();

    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy); // the box is in the same network, never behind one
    HttpResponse response;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setTimerType(Qt::PreciseTimer); // a coarse one may fire 5 % early
    idle.setInterval(m_timeoutMs);
    bool ended = false;
    bool ok = false;
    // Only the first outcome counts: a socket error followed by a disconnect, or a late timer,
    // leaves the recorded error untouched.
    const auto end = [&](const QString &error) {
        if (ended)
            return;
        ended = true;
        ok = error.isEmpty();
        idle.stop();
        m_error = error;
        emit finished();
    };
    // Incomplete states end nothing; a complete reply outside 2xx fails, e.g. 404 gives "HTTP
    // status 404".
    const auto judge = [&](HttpResponse::State state) {
        if (state == HttpResponse::State::Bad)
            end(response.errorString());
        else if (state == HttpResponse::State::Complete && response.statusCode() / 100 != 2)
            end(QStringLiteral("HTTP status %1").arg(response.statusCode()));
        else if (state == HttpResponse::State::Complete)
            end(QString());
    };
    const QByteArray request = getRequest(host, port, path, m_user, m_password);
    connect(&socket, &QTcpSocket::connected, this, [&] {
        // Every sign of progress restarts the idle timer, so the time-out measures silence, not
        // total duration.
        idle.start();
        socket.write(request);
    });
    connect(&socket, &QTcpSocket::bytesWritten, this, [&] { idle.start(); });
    connect(&socket, &QTcpSocket::readyRead, this, [&] {
        idle.start();
        judge(response.feed(socket.readAll()));
    });
    // HTTP/1.0: the server's close ends a body that has no length.
    const auto closed = [&] {
        response.feed(socket.readAll());
        judge(response.close());
    };
    connect(&socket, &QTcpSocket::disconnected, this, closed);
    connect(&socket, &QTcpSocket::errorOccurred, this, [&](QAbstractSocket::SocketError error) {
        // A peer close reported as an error is treated like a disconnect, so a body without a
        // length can still complete.
        if (error == QAbstractSocket::RemoteHostClosedError)
            closed();
        else
            end(socket.errorString().isEmpty() ? QStringLiteral("connection failed")
                                               : socket.errorString());
    });
    connect(&idle, &QTimer::timeout, this,
            [&] { end(QStringLiteral("no answer within %1 ms").arg(m_timeoutMs)); });

    waitForSignal(m_busy, this, &HttpClient::finished, [&] {
        idle.start();
        socket.connectToHost(host, port);
    });
    // Detaching before the abort keeps these handlers, which capture locals by reference, from
    // running during or after it.
    socket.disconnect(this);
    socket.abort();

    // Body and status are kept on failure too.
    m_body = response.body();
    m_statusCode = response.statusCode();
    if (ok) {
        emit succeeded();
        return Result::Succeeded;
    }
    emit failed(m_error);
    return Result::Failed;
}

} // namespace Web
