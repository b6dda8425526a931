/*
 * Runs a fake FTP control channel on a loopback QTcpServer that listens on a port the system
 * picks. Each incoming connection becomes the control socket. Every complete line that socket
 * sends is logged, then dispatched by its upper-cased verb to a handler from a table, and verbs
 * without a handler get 502. The constructor fills the table with answers for login, PWD, CWD,
 * QUIT, PASV and PORT, and a test can replace any of them with on() before the client speaks. PASV
 * advertises the DataEnd's port, while PORT records an address that transfer() later gives to the
 * DataEnd job. transfer() replies 150, starts the job, then polls every 5 ms until the job is done
 * and answers 226 or 426.
 */
#pragma once

// A scripted FTP server on a loopback QTcpServer: it answers the login and the passive and
// active set-up by itself, and each test says what the other commands get. Its data side is
// a DataEnd on a thread.

#include "dataend.h"

#include <QByteArrayList>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

class ScriptedFtpPeer : public QObject
{
public:
    using Handler = std::function<void(const QByteArray &argument)>;

    // The same address is used for listening, for the DataEnd and as the source of active
    // transfers. m_address keeps the pointer itself, so the string must stay valid for as long as
    // the peer does.
    explicit ScriptedFtpPeer(const char *address = "127.0.0.1")
        : m_address(address)
        , m_data(address)
    {
        // Port 0 lets the system choose a free port, which port() then reports to the client under
        // test.
        m_server.listen(QHostAddress(QString::fromLatin1(address)), 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // A later connection replaces m_control, so replies and handlers always act on the
            // most recent client.
            m_control = m_server.nextPendingConnection();
            QObject::connect(m_control, &QTcpSocket::readyRead, this, [this] { readCommands(); });
            // A test that sets onConnected takes over the greeting completely, for example to send
            // it byte by byte or not at all.
            if (onConnected)
                onConnected();
            else
                send(m_greeting);
        });
        on("USER", [this](const QByteArray &) { reply("331 Password required"); });
        // Only the password "plover" logs in. Any other password gets 530.
        on("PASS", [this](const QByteArray &password) {
            reply(password == "plover" ? "230 Logged in" : "530 Login incorrect");
        });
        on("TYPE", [this](const QByteArray &) { reply("200 Type set to I"); });
        on("PWD", [this](const QByteArray &) { reply("257 \"/hdd\" is the current directory"); });
        on("CWD", [this](const QByteArray &) { reply("250 OK"); });
        // The reply is queued first. disconnectFromHost waits for pending writes, so the 221 still
        // reaches the client before the close.
        on("QUIT", [this](const QByteArray &) {
            reply("221 Goodbye");
            m_control->disconnectFromHost();
        });
        // The DataEnd port goes after the four address fields as a high byte and a low byte. Port
        // 50000, for example, gives ",195,80", because 50000 >> 8 = 195 and 50000 & 0xff = 80. The
        // client rebuilds it as 195*256+80.
        on("PASV", [this](const QByteArray &) {
            reply("227 Entering Passive Mode (" + pasvAddress + ","
                  + QByteArray::number(m_data.port() >> 8) + ","
                  + QByteArray::number(m_data.port() & 0xff) + ")");
        });
        on("PORT", [this](const QByteArray &argument) {
            const QByteArrayList n = argument.split(',');
            m_activeAddress = n.mid(0, 4).join('.');
            m_activePort = quint16(n.value(4).toInt() * 256 + n.value(5).toInt());
            reply("200 PORT command successful");
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QByteArray activeAddress() const { return m_activeAddress; } // of the last PORT
    quint16 activePort() const { return m_activePort; }
    DataEnd &data() { return m_data; }
    QByteArrayList commands() const { return m_commands; }
    // Returns the first space-separated word of each logged line exactly as the client sent it. It
    // is not upper-cased, unlike the lookup in readCommands.
    QByteArrayList verbs() const
    {
        QByteArrayList verbs;
        for (const QByteArray &line : m_commands)
            verbs.append(line.split(' ').constFirst());
        return verbs;
    }

    // Replaces any earlier handler for the verb, including the built-in ones. The verb must be
    // given in upper case, because readCommands looks it up upper-cased.
    void on(const QByteArray &verb, Handler handler) { m_handlers[verb] = std::move(handler); }
    void reply(const QByteArray &line) { send(line + "\r\n"); }
    // Needs a connected client, because m_control stays null until the first connection arrives.
    void send(const QByteArray &bytes)
    {
        m_control->write(bytes);
        m_control->flush();
    }
    // One byte per event-loop turn, so that the client sees the text in the smallest pieces.
    void sendByteByByte(const QByteArray &bytes)
    {
        // Byte i is scheduled i milliseconds from now, so the bytes leave in order, each on its
        // own timer event. Because m_control is the context object, pending bytes are dropped if
        // that socket is destroyed.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            QTimer::singleShot(int(i), m_control, [this, byte = bytes.mid(i, 1)] { send(byte); });
    }
    std::function<void()> onConnected; // instead of the greeting
    // abort() drops the connection at once and discards unsent data, unlike the orderly close
    // after QUIT.
    void closeControl() { m_control->abort(); }

    // 150, then the data job; 226 when it went through, 426 when the client broke it off.
    void transfer(DataEnd::Job job)
    {
        reply("150 Opening BINARY mode data connection");
        // After any PORT the job becomes active: the DataEnd connects to the address and port the
        // client announced, from this peer's own address unless the test set one. m_activeAddress
        // is never cleared, so every later transfer of this peer also connects out. Without a PORT
        // the job stays as given.
        if (!m_activeAddress.isEmpty()) {
            job.connectTo = m_activeAddress.constData();
            job.connectPort = m_activePort;
            if (!job.sourceAddress)
                job.sourceAddress = m_address;
        }
        m_data.start(job);
        // The timer is parented to the peer, and it deletes itself once the job reports done,
        // which ends the polling for this transfer.
        auto *poll = new QTimer(this);
        QObject::connect(poll, &QTimer::timeout, this, [this, poll] {
            if (!m_data.isDone())
                return;
            poll->deleteLater();
            reply(m_data.succeeded() ? "226 Transfer complete"
                                     : "426 Connection closed; transfer aborted");
        });
        poll->start(5);
    }

    // Holds the four comma-separated address fields of the 227 reply. A test can change it to
    // announce another host than the one the DataEnd listens on.
    QByteArray pasvAddress = "127,0,0,1";

private:
    // Handles complete lines only. A partial line stays buffered until a later readyRead brings
    // its end. Each line loses its trailing CR and LF and is logged as received. It is then split
    // at the first space: "cwd /hdd/t x", for example, runs the CWD handler with the argument
    // "/hdd/t x".
    void readCommands()
    {
        while (m_control->canReadLine()) {
            QByteArray line = m_control->readLine();
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            m_commands.append(line);
            const qsizetype blank = line.indexOf(' ');
            const QByteArray verb = (blank < 0 ? line : line.left(blank)).toUpper();
            const QByteArray argument = blank < 0 ? QByteArray() : line.mid(blank + 1);
            const auto handler = m_handlers.constFind(verb);
            if (handler != m_handlers.cend())
                (*handler)(argument);
            else
                reply("502 Command not implemented");
        }
    }

    // This is the pointer given to the constructor, not a copy of the string.
    const char *m_address;
    QTcpServer m_server;
    QTcpSocket *m_control = nullptr;
    DataEnd m_data;
    QHash<QByteArray, Handler> m_handlers;
    QByteArrayList m_commands;
    // The greeting already ends in CRLF, so it goes out through send rather than reply.
    QByteArray m_greeting = "220 Scripted peer ready\r\n";
    QByteArray m_activeAddress; // from the last PORT
    quint16 m_activePort = 0;
};
