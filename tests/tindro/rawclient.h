/*
 * Test helper that plays a TFTP client over its own UDP socket, sending hand-built requests and
 * waiting for each answer while it keeps the caller's event loop running. receive() records the
 * sender of every datagram, and reply() answers that sender, so after the first answer the client
 * talks to the transfer's port rather than the server's main one. download() and upload() chain
 * these calls into complete lock-step exchanges, with the default or a requested block size.
 */
#pragma once

#include "tftppacket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QUdpSocket>

#include <optional>

// A TFTP peer made of one UDP socket on a loopback address of its own, driven packet by packet.
// While it waits it serves the event loop, on which the server under test listens.
class RawClient
{
public:
    // Port 0 lets the system pick a free port; with no proxy, datagrams go straight to the
    // loopback address.
    explicit RawClient(const QHostAddress &address)
    {
        m_socket.setProxy(QNetworkProxy::NoProxy);
        m_bound = m_socket.bind(address, 0);
    }

    bool isBound() const { return m_bound; }
    quint16 port() const { return m_socket.localPort(); }
    QHostAddress address() const { return m_socket.localAddress(); }

    void send(const QByteArray &packet, const QHostAddress &to, quint16 port)
    {
        m_socket.writeDatagram(packet, to, port);
    }

    // To the sender of the last datagram received: the transfer's own port.
    void reply(const QByteArray &packet) { send(packet, m_peer, m_peerPort); }

    // Polls instead of blocking, because the server that answers runs on this same thread and
    // needs processEvents() to act; the 1 ms wait keeps the loop from spinning.
    std::optional<QNetworkDatagram> receive(int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_socket.hasPendingDatagrams()) {
            if (timer.elapsed() >= timeoutMs)
                return std::nullopt;
            QCoreApplication::processEvents();
            m_socket.waitForReadyRead(1);
        }
        QNetworkDatagram datagram = m_socket.receiveDatagram();
        m_peer = datagram.senderAddress();
        m_peerPort = quint16(datagram.senderPort());
        return datagram;
    }

    QHostAddress peer() const { return m_peer; }
    quint16 peerPort() const { return m_peerPort; }

    // A whole lock-step download; empty on any surprise.
    std::optional<QByteArray> download(const QHostAddress &server, quint16 port,
                                       const QByteArray &name, int blockSize = 0)
    {
        QByteArray request("\0\1", 2);
        request += name + '\0' + "octet" + '\0';
        if (blockSize > 0)
            request += "blksize" + QByteArray(1, '\0') + QByteArray::number(blockSize) + '\0';
        send(request, server, port);
        const int size = blockSize > 0 ? blockSize : Tftp::defaultBlockSize;
        // With a block size asked, the server must first answer with exactly the matching OACK,
        // which ACK 0 confirms before DATA 1 comes.
        if (blockSize > 0) {
            const auto oack = receive();
            if (!oack || oack->data() != Tftp::oackPacket(blockSize))
                return std::nullopt;
            reply(Tftp::ackPacket(0));
        }
        QByteArray content;
        // The quint16 counter wraps from 65535 to 0, like the block numbers on the wire.
        for (quint16 block = 1;; ++block) {
            const auto datagram = receive();
            if (!datagram || Tftp::opcodeOf(datagram->data()) != quint16(Tftp::Opcode::Data)
                || Tftp::fieldOf(datagram->data()) != block)
                return std::nullopt;
            const QByteArray payload = datagram->data().mid(Tftp::headerSize);
            content += payload;
            reply(Tftp::ackPacket(block));
            // A payload shorter than a block ends the file, so a file that is an exact multiple of
            // the block size ends with an empty DATA.
            if (payload.size() < size)
                return content;
        }
    }

    // A whole lock-step upload; false on any surprise.
    bool upload(const QHostAddress &server, quint16 port, const QByteArray &name,
                const QByteArray &content)
    {
        QByteArray request("\0\2", 2);
        request += name + '\0' + "octet" + '\0';
        send(request, server, port);
        // ACK n asks for the bytes from n * 512, and the upload ends once that offset passes the
        // end: 1024 bytes go as DATA 1, DATA 2 and an empty DATA 3, and ACK 3 (offset 1536) ends
        // it.
        for (quint16 block = 0;; ++block) {
            const auto datagram = receive();
            if (!datagram || datagram->data() != Tftp::ackPacket(block))
                return false;
            const qsizetype pos = qsizetype(block) * Tftp::defaultBlockSize;
            if (pos > content.size())
                return true;
            reply(Tftp::dataPacket(block + 1, content.mid(pos, Tftp::defaultBlockSize)));
        }
    }

private:
    QUdpSocket m_socket;
    bool m_bound = false;
    QHostAddress m_peer;
    quint16 m_peerPort = 0;
};
