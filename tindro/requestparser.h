#pragma once

#include "tftppacket.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

// A read or write request as it arrives on port 69: opcode, file name, mode and options, each
// string ending with a zero byte (RFC 1350, options RFC 2347). Only "blksize" is acted upon.
namespace Tftp {

struct Request
{
    Opcode opcode = Opcode::Rrq;
    QString fileName;
    QString mode;      // in lower case: "octet", "binary" or "netascii"
    int blockSize = 0; // the value to acknowledge in an OACK; 0: no OACK, 512-byte blocks
};

struct RequestResult
{
    std::optional<Request> request; // empty: answer with the error below
    ErrorCode errorCode = ErrorCode::NotDefined;
    QString errorText;
};

RequestResult parseRequest(QByteArrayView datagram, const QString &peerAddress, quint16 peerPort);

// RFC 2348: acknowledge the size asked for, at most 65464; below 8 the option is ignored (0).
int negotiatedBlockSize(qint64 requested);

QString unexpectedOperationText(const QString &peerAddress, quint16 peerPort);

} // namespace Tftp
