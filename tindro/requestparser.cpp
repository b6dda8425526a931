#include "requestparser.h"

#include <limits>

namespace Tftp {

namespace {

// Splits the zero-terminated fields; a field without its zero byte ends with the datagram.
class FieldReader
{
public:
    explicit FieldReader(QByteArrayView data)
        : m_data(data)
    {}

    bool atEnd() const { return m_pos >= m_data.size(); }

    QByteArrayView next()
    {
        if (atEnd())
            return {};
        qsizetype end = m_data.indexOf('\0', m_pos);
        if (end < 0)
            end = m_data.size();
        const QByteArrayView field = m_data.sliced(m_pos, end - m_pos);
        m_pos = end + 1;
        return field;
    }

private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
};

// A decimal integer with an optional sign. Values far beyond the block-size limits saturate,
// as only their side of the limits matters.
std::optional<qint64> parseDecimal(QByteArrayView text)
{
    qsizetype pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    if (pos == text.size())
        return std::nullopt;
    constexpr qint64 ceiling = std::numeric_limits<int>::max();
    qint64 value = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = std::min(ceiling, value * 10 + (c - '0'));
    }
    return negative ? -value : value;
}

RequestResult failure(ErrorCode code, const QString &text)
{
    RequestResult result;
    result.errorCode = code;
    result.errorText = text;
    return result;
}

} // namespace

QString unexpectedOperationText(const QString &peerAddress, quint16 peerPort)
{
    return QStringLiteral("Unerwartete Operation von %1:%2").arg(peerAddress).arg(peerPort);
}

int negotiatedBlockSize(qint64 requested)
{
    if (requested < minBlockSize)
        return 0;
    return int(std::min<qint64>(requested, maxBlockSize));
}

RequestResult parseRequest(QByteArrayView datagram, const QString &peerAddress, quint16 peerPort)
{
    const quint16 opcode = opcodeOf(datagram);
    if (opcode != quint16(Opcode::Rrq) && opcode != quint16(Opcode::Wrq))
        return failure(ErrorCode::IllegalOperation, unexpectedOperationText(peerAddress, peerPort));

    FieldReader fields(datagram.sliced(2));
    Request request;
    request.opcode = Opcode(opcode);
    request.fileName = QString::fromUtf8(fields.next());
    const QByteArrayView mode = fields.next();
    request.mode = QString::fromUtf8(mode).toLower();
    // Every mode moves the bytes unchanged: netascii gets no line-end conversion.
    if (request.mode != u"octet" && request.mode != u"binary" && request.mode != u"netascii") {
        return failure(ErrorCode::IllegalOperation,
                       QStringLiteral("Nicht unterstützter Transfer-Modus: \"%1\"")
                           .arg(QString::fromUtf8(mode)));
    }

    // Options come in any order (RFC 2347; curl puts "tsize" first). Only the first "blksize"
    // counts; the others get no acknowledgment.
    while (!fields.atEnd()) {
        const QByteArrayView name = fields.next();
        const QByteArrayView value = fields.next();
        if (QByteArrayView("blksize").compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const std::optional<qint64> number = parseDecimal(value);
        if (!number) {
            return failure(
                ErrorCode::NotDefined,
                QStringLiteral("'%1' ist kein gültiger Integerwert").arg(QString::fromUtf8(value)));
        }
        request.blockSize = negotiatedBlockSize(*number);
        break;
    }
    return {request, ErrorCode::NotDefined, {}};
}

} // namespace Tftp
