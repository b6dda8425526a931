/*
 * Turns the control connection's byte stream into complete replies and parses the arguments of
 * single replies. feed() hands each line from the LineSplitter to takeLine(), which completes a
 * one-line reply, opens a multi-line one or adds to the open one; the state kept between calls is
 * m_current, m_inMultiLine, m_textSize and the running m_replyBytes, all cleared by reset(). The
 * free functions read PASV, EPSV, PWD and SIZE replies and build the PORT and EPRT arguments.
 */
#include "ftp/replyparser.h"

#include <limits>

namespace Ftp {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The code at the start of a line, or 0 when the line does not start with one.
int leadingCode(QByteArrayView line)
{
    // The first digit must be 1 to 5, the reply classes; "600 x", "2a0" or "22" give 0.
    if (line.size() < 3 || line[0] < '1' || line[0] > '5' || !isDigit(line[1]) || !isDigit(line[2]))
        return 0;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// Text after "NNN " or "NNN-".
QByteArrayView afterCode(QByteArrayView text)
{
    // Skips the code and the blank or dash after it; "257" or "257 " alone give an empty view.
    return text.size() > 4 ? text.sliced(4) : QByteArrayView();
}

// Reads a decimal number starting at `pos`; false when there is none or it is above `max`.
bool readNumber(QByteArrayView text, qsizetype &pos, qint64 max, qint64 &value)
{
    const qsizetype start = pos;
    value = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        const int digit = text[pos] - '0';
        // Testing before multiplying keeps value*10+digit at or below max without overflow: with
        // max 255, value 25 and digit 6, (255-6)/10 = 24 is below 25, so "256" fails.
        if (value > (max - digit) / 10)
            return false;
        value = value * 10 + digit;
        ++pos;
    }
    // No digit at pos gives false; stopping at any non-digit is fine, and pos is left there for
    // the caller.
    return pos > start;
}

} // namespace

QList<Reply> ReplyParser::feed(QByteArrayView data, QList<QByteArray> *strayLines)
{
    QList<Reply> replies;
    m_lines.feed(data, [&](QByteArrayView line) { takeLine(line, replies, strayLines); });
    return replies;
}

void ReplyParser::reset()
{
    m_lines.reset();
    m_current = Reply();
    m_textSize = 0;
    m_replyBytes = 0;
    m_inMultiLine = false;
}

void ReplyParser::takeLine(QByteArrayView line, QList<Reply> &replies,
                           QList<QByteArray> *strayLines)
{
    const int code = leadingCode(line);
    const qsizetype cost = line.size() + 2; // an empty line is not free to keep
    if (!m_inMultiLine) {
        // Outside a reply, a line without a code goes to strayLines or is dropped, and adds
        // nothing to m_replyBytes.
        if (code == 0) {
            if (strayLines)
                strayLines->append(line.toByteArray());
            return;
        }
        m_current = Reply();
        m_current.code = code;
        m_current.lines.append(line.toByteArray());
        m_replyBytes += cost;
        // "220-" opens a multi-line reply; "220 text" or a bare "220" is complete at once.
        if (line.size() > 3 && line[3] == '-') {
            m_inMultiLine = true;
            // The cap count starts with the opening line, so maxReplyText covers the whole reply.
            m_textSize = cost;
            return;
        }
        replies.append(std::move(m_current));
        m_current = Reply();
        return;
    }
    // Only the same code followed by a blank (or nothing) ends it; "220-" and other codes
    // inside are text.
    const bool last = code == m_current.code && (line.size() == 3 || line[3] == ' ');
    // The closing line is kept even past the caps; the limit maxReplyLines - 1 keeps a slot for
    // it, so at most maxReplyLines lines are stored.
    if (last || (m_textSize + cost <= maxReplyText && m_current.lines.size() < maxReplyLines - 1)) {
        m_current.lines.append(line.toByteArray());
        m_textSize += cost;
        m_replyBytes += cost;
    } else {
        ++m_current.droppedLines;
    }
    if (last) {
        replies.append(std::move(m_current));
        m_current = Reply();
        m_inMultiLine = false;
        m_textSize = 0;
    }
}

std::optional<PassiveTarget> parsePasvReply(QByteArrayView text)
{
    text = afterCode(text);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A try starts only at the first digit of a run, so "(192,..." is not tried again from
        // "92".
        if (!isDigit(text[i]) || (i > 0 && isDigit(text[i - 1])))
            continue;
        qint64 numbers[6];
        qsizetype pos = i;
        int count = 0;
        // A number above 255 or a missing comma ends this try; the outer loop goes on with the
        // next run of digits.
        while (count < 6 && readNumber(text, pos, 255, numbers[count])) {
            ++count;
            if (count < 6) {
                if (pos >= text.size() || text[pos] != ',')
                    break;
                ++pos;
            }
        }
        if (count < 6)
            continue;
        const quint32 ip = (quint32(numbers[0]) << 24) | (quint32(numbers[1]) << 16)
                           | (quint32(numbers[2]) << 8) | quint32(numbers[3]);
        // The port is p1*256+p2: 195 and 80 give 50000.
        const auto port = quint16((numbers[4] << 8) | numbers[5]);
        // A port of 0 refuses the whole reply instead of searching further.
        if (port == 0)
            return std::nullopt;
        return PassiveTarget{QHostAddress(ip), port};
    }
    return std::nullopt;
}

std::optional<quint16> parseEpsvReply(QByteArrayView text)
{
    const qsizetype open = text.indexOf('(');
    // There must be room for "(", three delimiters and one more character, as in "(|||6446|)".
    if (open < 0 || open + 5 > text.size())
        return std::nullopt;
    // The delimiter is whatever character follows "(", and the next two must be the same.
    const char d = text[open + 1];
    if (text[open + 2] != d || text[open + 3] != d)
        return std::nullopt;
    qsizetype pos = open + 4;
    qint64 port = 0;
    // The number must end right at the fourth delimiter, followed by ")".
    if (!readNumber(text, pos, 65535, port) || port == 0 || pos + 1 >= text.size() || text[pos] != d
        || text[pos + 1] != ')')
        return std::nullopt;
    return quint16(port);
}

std::optional<QByteArray> parseQuotedPath(QByteArrayView text)
{
    text = afterCode(text);
    const qsizetype open = text.indexOf('"');
    // Without quotes the path is the first blank-separated word after the code; an empty rest
    // gives none.
    if (open < 0) {
        const QByteArrayView word = text.trimmed();
        const qsizetype blank = word.indexOf(' ');
        const QByteArrayView path = blank < 0 ? word : word.first(blank);
        if (path.isEmpty())
            return std::nullopt;
        return path.toByteArray();
    }
    QByteArray path;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        if (text[i] != '"') {
            path.append(text[i]);
        } else if (i + 1 < text.size() && text[i + 1] == '"') {
            path.append('"');
            ++i;
        } else {
            return path;
        }
    }
    return std::nullopt; // no closing quote
}

std::optional<qint64> parseSizeReply(QByteArrayView text)
{
    if (leadingCode(text) != 213)
        return std::nullopt;
    const QByteArrayView rest = afterCode(text).trimmed();
    qsizetype pos = 0;
    qint64 size = 0;
    // The whole rest after trimming must be digits within qint64: "213 12 bytes" or a bare "213"
    // give none.
    if (!readNumber(rest, pos, std::numeric_limits<qint64>::max(), size) || pos != rest.size())
        return std::nullopt;
    return size;
}

QByteArray portArgument(const QHostAddress &address, quint16 port)
{
    const quint32 ip = address.toIPv4Address();
    return QByteArray::number(ip >> 24) + ',' + QByteArray::number((ip >> 16) & 0xff) + ','
           + QByteArray::number((ip >> 8) & 0xff) + ',' + QByteArray::number(ip & 0xff) + ','
           + QByteArray::number(port >> 8) + ',' + QByteArray::number(port & 0xff);
}

QByteArray eprtArgument(const QHostAddress &address, quint16 port)
{
    const bool v4 = address.protocol() == QAbstractSocket::IPv4Protocol;
    return "|" + QByteArray(v4 ? "1" : "2") + "|" + address.toString().toLatin1() + "|"
           + QByteArray::number(port) + "|";
}

} // namespace Ftp
