#pragma once

#include <QByteArray>
#include <QString>

// The query text of the box's cgi-bin commands, as its web server decodes it.
namespace Web {

// Form encoding: blank -> "+", 0-9 A-Z a-z as they are, every other byte "%" and two
// lower-case hexadecimal digits.
QByteArray urlEncode(const QByteArray &bytes);

// "/cgi-bin/message?" and the message in the box's two-byte form, encoded. The box's buffer
// holds 511 bytes of it; a longer text is cut there, never inside a two-byte letter.
QString messageCommandPath(const QString &message);

// A request path as it goes on the wire: blanks, control bytes and bytes from 0x7F on become
// "%" and two lower-case hexadecimal digits, everything else stays. Names from the box (add-on
// names) reach paths in their raw bytes and must not break the request line.
QByteArray encodeRequestPath(const QByteArray &path);

} // namespace Web
