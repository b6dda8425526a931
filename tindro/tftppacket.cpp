/*
 * Builds and reads TFTP packets byte by byte, writing every 16-bit field most significant byte
 * first through appendWord and reading it back through wordAt. header reserves room for the
 * payload, so a builder can append without regrowing. The readers return 0 or an empty text when a
 * datagram is too short, and check its size before calling wordAt.
 */
#include "tftppacket.h"

namespace Tftp {

namespace {

void appendWord(QByteArray &out, quint16 value)
{
    out.append(char(value >> 8));
    out.append(char(value & 0xff));
}

QByteArray header(Opcode opcode, quint16 field, qsizetype extra)
{
    QByteArray out;
    out.reserve(headerSize + extra);
    appendWord(out, quint16(opcode));
    appendWord(out, field);
    return out;
}

quint16 wordAt(QByteArrayView data, qsizetype pos)
{
    // The quint8 casts keep a byte above 0x7f from being sign-extended; bytes 0x01 0xF4 give 500.
    return quint16((quint8(data[pos]) << 8) | quint8(data[pos + 1]));
}

} // namespace

QByteArray dataPacket(quint16 block, QByteArrayView payload)
{
    QByteArray out = header(Opcode::Data, block, payload.size());
    out.append(payload);
    return out;
}

QByteArray ackPacket(quint16 block)
{
    return header(Opcode::Ack, block, 0);
}

QByteArray errorPacket(ErrorCode code, const QString &text)
{
    const QByteArray message = text.toUtf8();
    QByteArray out = header(Opcode::Error, quint16(code), message.size() + 1);
    out.append(message);
    out.append('\0');
    return out;
}

// Unlike the other packets it has no block field: 1428 gives 0 6, "blksize", a zero byte, "1428"
// and a zero byte.
QByteArray oackPacket(int blockSize)
{
    QByteArray out;
    appendWord(out, quint16(Opcode::Oack));
    out.append("blksize");
    out.append('\0');
    out.append(QByteArray::number(blockSize));
    out.append('\0');
    return out;
}

quint16 opcodeOf(QByteArrayView datagram)
{
    return datagram.size() < 2 ? 0 : wordAt(datagram, 0);
}

quint16 fieldOf(QByteArrayView datagram)
{
    return datagram.size() < headerSize ? 0 : wordAt(datagram, 2);
}

QString errorTextOf(QByteArrayView datagram)
{
    if (datagram.size() <= headerSize)
        return {};
    QByteArrayView text = datagram.sliced(headerSize);
    if (const qsizetype end = text.indexOf('\0'); end >= 0)
        text = text.first(end);
    return QString::fromUtf8(text);
}

} // namespace Tftp
