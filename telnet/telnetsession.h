#pragma once

#include "telnet/telnetcodec.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpSocket>

namespace Telnet {

// One Telnet session to the box on a QTcpSocket, with an expect facility: search texts that,
// once they show up in the box's output, send their answer and report their ID. Each event
// fires once and is removed. The output is searched in a ring of the last 640 bytes, so a text
// cut between two reads still matches.
class TelnetSession : public QObject
{
    Q_OBJECT
public:
    enum ExpectFlag { NoFlags = 0x0, IgnoreCase = 0x1 };
    Q_DECLARE_FLAGS(ExpectFlags, ExpectFlag)

    static constexpr int inputRingSize = 640;
    static constexpr quint16 defaultPort = 23;
    // The box's output is read and handed on in pieces of at most this size, and no more is
    // taken from the network until they are handled: the kernel then slows the box down.
    static constexpr qint64 maxChunk = 64 * 1024;
    // Answers to option negotiation are dropped while this much waits to go out: a server
    // that floods us with requests and never reads would otherwise fill our memory.
    static constexpr qint64 maxReplyBacklog = 64 * 1024;

    explicit TelnetSession(QObject *parent = nullptr);
    ~TelnetSession() override;

    // Asynchronous: sessionConnected or connectFailed follows. An open session is dropped
    // first (with its sessionClosed).
    void connectToBox(const QString &host, quint16 port = defaultPort);
    // Asynchronous: sessionClosed follows when the session was up.
    void disconnectFromBox();
    bool isConnected() const { return m_connected; }
    QString host() const { return m_host; }

    // Sends the bytes as typed (IAC doubled). False without a session, with the socket
    // layer's text in *error.
    bool send(const QByteArray &data, QString *error = nullptr);

    // `search` is compared byte for byte (ASCII letters without case with IgnoreCase);
    // `answer`, when not empty, is sent when it is found, before stringMatch(id).
    void addEvent(int id, const QByteArray &search, const QByteArray &answer = {},
                  ExpectFlags flags = NoFlags);
    bool removeEvent(int id);
    void removeAllEvents();
    int eventCount() const { return int(m_events.size()); }
    bool hasEvent(int id) const;

    QByteArray inputRing() const { return m_ring; }
    // Bytes written but not yet taken by the network.
    qint64 pendingOutput() const { return m_socket ? m_socket->bytesToWrite() : 0; }

signals:
    void sessionConnected();
    void connectFailed(const QString &error);
    void sessionClosed();
    // Every chunk as read from the socket, without the Telnet commands.
    void dataAvailable(const QByteArray &data);
    void stringMatch(int id);

private:
    struct Event
    {
        int id;
        QByteArray search;
        QByteArray answer;
        ExpectFlags flags;
    };

    void onConnected();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void onReadyRead();
    void matchEvents(const QByteArray &data);
    void dropSession();

    QTcpSocket *m_socket = nullptr;
    TelnetCodec m_codec;
    QString m_host;
    bool m_connected = false;
    bool m_reading = false;
    quint64 m_generation = 0;
    QList<Event> m_events;
    QByteArray m_ring;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TelnetSession::ExpectFlags)

} // namespace Telnet
