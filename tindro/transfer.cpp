#include "transfer.h"

#include "requestparser.h"
#include "tftppacket.h"

#include <QIODevice>

namespace Tftp {

Transfer::Transfer(Direction direction, QIODevice *file, int blockSize, const QString &peerAddress,
                   quint16 peerPort)
    : m_direction(direction)
    , m_file(file)
    , m_blockSize(blockSize > 0 ? blockSize : defaultBlockSize)
    , m_optionAcknowledged(blockSize > 0)
    , m_peerAddress(peerAddress)
    , m_peerPort(peerPort)
{}

Transfer::Step Transfer::start()
{
    if (m_optionAcknowledged) {
        // The client answers an OACK with ACK 0 (read) or DATA 1 (write).
        m_outgoing = oackPacket(m_blockSize);
        m_retries = 0;
    }
    return sendOutgoing();
}

Transfer::Step Transfer::sendOutgoing()
{
    if (m_outgoing.isEmpty()) {
        if (m_direction == Direction::Read) {
            ++m_block;
            QByteArray packet = dataPacket(m_block, {});
            packet.resize(headerSize + m_blockSize);
            const qint64 got = m_file->read(packet.data() + headerSize, m_blockSize);
            if (got < 0)
                return fail(quint16(ErrorCode::NotDefined), m_file->errorString());
            packet.truncate(headerSize + got);
            m_bytes += got;
            // A file that fills its last block exactly ends with an empty one.
            m_last = got < m_blockSize;
            m_outgoing = std::move(packet);
        } else {
            m_outgoing = ackPacket(m_block);
        }
        m_retries = 0;
    }
    return {m_outgoing};
}

Transfer::Step Transfer::timedOut()
{
    if (m_finished)
        return {{}, true, m_succeeded, m_failure};
    // Write: the last ACK went out and no repeated DATA says it was lost. Read: the client
    // keeps quiet after the last block, so its final ACK got lost rather than our DATA; a
    // client that missed our last block repeats its previous ACK instead.
    if (m_last && (m_direction == Direction::Write || !m_staleAck))
        return finish();
    m_staleAck = false;
    if (++m_retries >= maxTries)
        return fail(quint16(ErrorCode::IllegalOperation), QStringLiteral("Zeitüberschreitung"));
    return {m_outgoing};
}

Transfer::Step Transfer::received(QByteArrayView datagram)
{
    if (m_finished)
        return {{}, true, m_succeeded, m_failure};
    const quint16 opcode = opcodeOf(datagram);
    if (datagram.size() >= headerSize) {
        if (opcode == quint16(Opcode::Error)) {
            // Answered although RFC 1350 acknowledges no ERROR: the client may still be
            // waiting for something and learns that we stop too.
            const QString text = QStringLiteral("Operation abgebrochen");
            return fail(quint16(ErrorCode::NotDefined), text,
                        QStringLiteral("%1 (ERROR %2 \"%3\" von %4:%5)")
                            .arg(text)
                            .arg(fieldOf(datagram))
                            .arg(errorTextOf(datagram), m_peerAddress)
                            .arg(m_peerPort));
        }
        if (m_direction == Direction::Read && opcode == quint16(Opcode::Ack))
            return acknowledged(fieldOf(datagram));
        if (m_direction == Direction::Write && opcode == quint16(Opcode::Data))
            return dataReceived(datagram);
    }
    return fail(quint16(ErrorCode::IllegalOperation),
                unexpectedOperationText(m_peerAddress, m_peerPort));
}

Transfer::Step Transfer::acknowledged(quint16 block)
{
    if (block == m_block) { // ACK 0 answers the OACK
        m_outgoing.clear();
        if (m_last)
            return finish();
        return sendOutgoing();
    }
    // A duplicate ACK comes when our DATA was late, not lost: sending the DATA again now would
    // double every packet from here on (Sorcerer's Apprentice, RFC 1123 4.2.3.1). Only the
    // time-out sends again.
    if (m_last && block == quint16(m_block - 1))
        m_staleAck = true;
    return {};
}

Transfer::Step Transfer::dataReceived(QByteArrayView datagram)
{
    const quint16 block = fieldOf(datagram);
    const QByteArrayView payload = datagram.sliced(headerSize);
    if (block == quint16(m_block + 1) && !m_last) {
        if (payload.size() > m_blockSize)
            return fail(quint16(ErrorCode::IllegalOperation),
                        unexpectedOperationText(m_peerAddress, m_peerPort));
        if (m_file->write(payload.data(), payload.size()) != payload.size())
            return fail(quint16(ErrorCode::DiskFull), writeFailedText());
        m_bytes += payload.size();
        ++m_block;
        m_outgoing.clear();
        if (payload.size() < m_blockSize) {
            // Store before the last ACK: the client takes that ACK as "saved".
            if (m_commit && !m_commit())
                return fail(quint16(ErrorCode::DiskFull), writeFailedText());
            m_last = true;
        }
        return sendOutgoing();
    }
    // The client repeats a block when our ACK got lost: acknowledge it again.
    if (block == m_block)
        return {m_outgoing};
    return {};
}

QString Transfer::writeFailedText() const
{
    return QStringLiteral(
               "Die Schreibanforderung konnte nicht abgeschlossen werden; angehalten bei %1 Byte")
        .arg(m_bytes);
}

Transfer::Step Transfer::finish()
{
    m_finished = true;
    m_succeeded = true;
    m_outgoing.clear();
    return {{}, true, true, {}};
}

Transfer::Step Transfer::fail(quint16 code, const QString &text, const QString &reason)
{
    m_finished = true;
    m_outgoing.clear();
    // An upload whose last block is stored stays a success whatever comes after it.
    m_succeeded = m_direction == Direction::Write && m_last;
    m_failure = reason.isEmpty() ? text : reason;
    return {errorPacket(ErrorCode(code), text), true, m_succeeded, m_failure};
}

} // namespace Tftp
