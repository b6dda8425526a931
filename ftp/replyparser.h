#pragma once

#include "ftp/linesplitter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QList>

#include <optional>

namespace Ftp {

// One reply of the control connection: the three-digit code and its lines as received.
struct Reply
{
    int code = 0;
    QList<QByteArray> lines;    // without line ends; the first and the last carry the code
    qsizetype droppedLines = 0; // inner lines beyond the parser's caps, not kept

    bool isPreliminary() const { return code >= 100 && code < 200; }
    bool isPositive() const { return code >= 200 && code < 300; }
    bool isIntermediate() const { return code >= 300 && code < 400; }
    bool isError() const { return code >= 400; }
    QByteArray text() const { return lines.join('\n'); }
};

// Reads replies out of the control connection's byte stream (RFC 959 4.2): "257 text" is a
// reply of one line; "220-text" opens one that ends with the first line starting "220 ". The
// lines between may look like anything, other codes and "220-" included. Bytes may come split
// anywhere, a reply may come in many chunks and a chunk may hold several replies.
// A multi-line reply keeps at most maxReplyLines lines and maxReplyText bytes (each line counted
// with its line end, so that a flood of empty lines fills the cap as well); the lines between
// the cap and the last line are dropped and counted.
class ReplyParser
{
public:
    static constexpr qsizetype maxLineLength = 4096;
    static constexpr qsizetype maxReplyText = 64 * 1024;
    static constexpr qsizetype maxReplyLines = 1000;

    // The replies that these bytes completed, in order. Lines outside a reply that do not start
    // with a code are no reply; they go to `strayLines` when given.
    QList<Reply> feed(QByteArrayView data, QList<QByteArray> *strayLines = nullptr);
    bool hasPartialReply() const { return m_inMultiLine || m_lines.hasPartialLine(); }
    // Bytes of the reply lines kept so far (line ends counted); stray lines and dropped lines
    // add nothing. A peer can move it only by sending replies, so it measures their progress.
    qint64 replyBytes() const { return m_replyBytes; }
    void reset();

private:
    void takeLine(QByteArrayView line, QList<Reply> &replies, QList<QByteArray> *strayLines);

    LineSplitter m_lines{maxLineLength};
    Reply m_current;
    qsizetype m_textSize = 0;
    qint64 m_replyBytes = 0;
    bool m_inMultiLine = false;
};

struct PassiveTarget
{
    QHostAddress address; // what the server named; the client does not connect there
    quint16 port = 0;
};

// "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)"; servers differ in the text around the six
// numbers, so the first run of six comma-separated numbers counts (RFC 1123 4.1.2.6).
std::optional<PassiveTarget> parsePasvReply(QByteArrayView text);
// "229 Entering Extended Passive Mode (|||6446|)" with any delimiter character (RFC 2428).
std::optional<quint16> parseEpsvReply(QByteArrayView text);
// "257 "/hdd/movie" is current directory": the quoted path, a doubled quote standing for one.
// Servers that leave out the quotes get the first word after the code.
std::optional<QByteArray> parseQuotedPath(QByteArrayView text);
// "213 5368709120" (RFC 3659): the size in bytes.
std::optional<qint64> parseSizeReply(QByteArrayView text);

// Argument of PORT for an IPv4 address ("127,0,0,1,195,80"), of EPRT otherwise.
QByteArray portArgument(const QHostAddress &address, quint16 port);
QByteArray eprtArgument(const QHostAddress &address, quint16 port);

} // namespace Ftp
