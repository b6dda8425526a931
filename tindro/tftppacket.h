#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// TFTP packets as they go over the wire (RFC 1350, options RFC 2347 and 2348): a 16-bit opcode,
// most significant byte first, then the fields; strings end with one zero byte.
namespace Tftp {

enum class Opcode : quint16 { Rrq = 1, Wrq = 2, Data = 3, Ack = 4, Error = 5, Oack = 6 };

enum class ErrorCode : quint16 {
    NotDefined = 0,
    FileNotFound = 1,
    AccessViolation = 2,
    DiskFull = 3,
    IllegalOperation = 4,
    UnknownTransferId = 5,
};

constexpr int headerSize = 4; // opcode and block number (or error code)
constexpr int defaultBlockSize = 512;
// RFC 2348: 8 to 65464 octets; 65464 + 4 + 8 + 20 fills the largest IPv4 datagram of 65535.
constexpr int minBlockSize = 8;
constexpr int maxBlockSize = 65464;

QByteArray dataPacket(quint16 block, QByteArrayView payload);
QByteArray ackPacket(quint16 block);
QByteArray errorPacket(ErrorCode code, const QString &text);
QByteArray oackPacket(int blockSize);

// The first 16-bit field, or 0 when the datagram is shorter than two bytes.
quint16 opcodeOf(QByteArrayView datagram);
// The second 16-bit field (block number or error code), or 0 when the datagram is too short.
quint16 fieldOf(QByteArrayView datagram);
// The text of an ERROR packet: up to the zero byte, or to the end when the peer left it out.
QString errorTextOf(QByteArrayView datagram);

} // namespace Tftp
