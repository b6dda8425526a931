/*
 * Percent-encodes bytes for the box's cgi-bin queries and request paths, and builds the message
 * command from a local text.
 */
#include "web/urlencode.h"

#include "app/textconv.h"

namespace Web {

QByteArray urlEncode(const QByteArray &bytes)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray encoded;
    // Three bytes per input byte is the worst case, e.g. 0xE9 becomes "%e9", while a blank becomes
    // "+".
    encoded.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == ' ')
            encoded += '+';
        else if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z')
                 || (byte >= 'a' && byte <= 'z'))
            encoded += c;
        else
            encoded += '%' + QByteArray(1, hex[byte >> 4]) + hex[byte & 0x0f];
    }
    return encoded;
}

QByteArray encodeRequestPath(const QByteArray &path)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray encoded;
    encoded.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        // Here a blank becomes "%20"; "/", "?" and "%" pass unchanged.
        if (byte <= 0x20 || byte >= 0x7f)
            encoded += '%' + QByteArray(1, hex[byte >> 4]) + hex[byte & 0x0f];
        else
            encoded += c;
    }
    return encoded;
}

QString messageCommandPath(const QString &message)
{
    constexpr int boxBufferBytes = 511;
    QByteArray boxText = LocalTextToBox(message.toLatin1());
    if (boxText.size() > boxBufferBytes) {
        boxText.truncate(boxBufferBytes);
        // A 0xC3 left at the end would be the first half of a two-byte letter cut apart, so it
        // goes too.
        if (static_cast<unsigned char>(boxText.back()) == 0xC3)
            boxText.chop(1);
    }
    return QStringLiteral("/cgi-bin/message?") + QString::fromLatin1(urlEncode(boxText));
}

} // namespace Web
