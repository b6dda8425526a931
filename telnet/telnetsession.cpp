#include "telnet/telnetsession.h"

namespace Telnet {

namespace {

// What the platform's socket layer says when a send finds no connection.
const char notConnectedText[] = "Socket is not connected";

} // namespace

TelnetSession::TelnetSession(QObject *parent)
    : QObject(parent)
{}

TelnetSession::~TelnetSession()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void TelnetSession::dropSession()
{
    if (!m_socket)
        return;
    QTcpSocket *old = m_socket;
    m_socket = nullptr;
    old->disconnect(this);
    old->abort();
    old->deleteLater();
    if (m_connected) {
        m_connected = false;
        emit sessionClosed();
    }
}

void TelnetSession::connectToBox(const QString &host, quint16 port)
{
    dropSession();
    ++m_generation;
    m_host = host;
    m_codec.reset();
    m_ring.clear();
    m_socket = new QTcpSocket(this);
    m_socket->setReadBufferSize(maxChunk);
    connect(m_socket, &QTcpSocket::connected, this, &TelnetSession::onConnected);
    connect(m_socket, &QTcpSocket::disconnected, this, &TelnetSession::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TelnetSession::onError);
    connect(m_socket, &QTcpSocket::readyRead, this, &TelnetSession::onReadyRead);
    m_socket->connectToHost(host, port);
}

void TelnetSession::disconnectFromBox()
{
    if (!m_socket)
        return;
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->disconnectFromHost(); // sessionClosed comes with `disconnected`
    else
        dropSession();
}

void TelnetSession::onConnected()
{
    m_connected = true;
    emit sessionConnected();
}

void TelnetSession::onDisconnected()
{
    // The peer closed, or our disconnectFromHost has flushed. What it sent last still counts.
    if (m_socket && m_socket->bytesAvailable() > 0)
        onReadyRead();
    dropSession();
}

void TelnetSession::onError(QAbstractSocket::SocketError)
{
    if (m_connected) {
        // On an open session `disconnected` follows, unless the socket is gone already.
        if (m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
            onDisconnected();
        return;
    }
    const QString text = m_socket->errorString();
    dropSession();
    emit connectFailed(text);
}

bool TelnetSession::send(const QByteArray &data, QString *error)
{
    if (!m_connected || !m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        if (error)
            *error = QString::fromLatin1(notConnectedText);
        return false;
    }
    m_socket->write(TelnetCodec::encode(data));
    return true;
}

void TelnetSession::onReadyRead()
{
    // A handler that waits in place may bring us back here; the outer call reads on.
    if (m_reading)
        return;
    m_reading = true;
    const quint64 generation = m_generation;
    while (m_socket && generation == m_generation && m_socket->bytesAvailable() > 0) {
        QByteArray reply;
        const QByteArray data = m_codec.decode(m_socket->read(maxChunk), reply);
        if (!reply.isEmpty() && m_socket->bytesToWrite() + reply.size() <= maxReplyBacklog)
            m_socket->write(reply);
        if (data.isEmpty())
            continue;
        emit dataAvailable(data);
        if (generation != m_generation)
            break;
        matchEvents(data);
    }
    m_reading = false;
    // A handler reconnected meanwhile: the new socket's first data found us busy.
    if (generation != m_generation && m_socket && m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &TelnetSession::onReadyRead, Qt::QueuedConnection);
}

void TelnetSession::addEvent(int id, const QByteArray &search, const QByteArray &answer,
                             ExpectFlags flags)
{
    m_events.append({id, search, answer, flags});
}

bool TelnetSession::removeEvent(int id)
{
    return m_events.removeIf([id](const Event &e) { return e.id == id; }) > 0;
}

void TelnetSession::removeAllEvents()
{
    m_events.clear();
}

bool TelnetSession::hasEvent(int id) const
{
    for (const Event &e : m_events) {
        if (e.id == id)
            return true;
    }
    return false;
}

void TelnetSession::matchEvents(const QByteArray &data)
{
    // Search the unconsumed rest of the last reads together with this one; a match consumes
    // the input up to its end, so no later event sees those bytes again.
    QByteArray input = m_ring + data;
    bool fired = true;
    while (fired && !m_events.isEmpty()) {
        fired = false;
        const QByteArray lowered = input.toLower();
        for (qsizetype i = 0; i < m_events.size(); ++i) {
            const Event &e = m_events.at(i);
            if (e.search.isEmpty())
                continue;
            const qsizetype pos = e.flags.testFlag(IgnoreCase) ? lowered.indexOf(e.search.toLower())
                                                               : input.indexOf(e.search);
            if (pos < 0)
                continue;
            const Event event = m_events.takeAt(i);
            input.remove(0, pos + event.search.size());
            m_ring = input.right(inputRingSize);
            if (!event.answer.isEmpty())
                send(event.answer);
            const quint64 generation = m_generation;
            emit stringMatch(event.id); // may add or remove events, or even reconnect
            if (generation != m_generation)
                return;
            fired = true;
            break;
        }
    }
    m_ring = input.right(inputRingSize);
}

} // namespace Telnet
