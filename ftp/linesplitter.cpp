/*
 * Splits bytes that arrive in chunks into lines, carrying state between feed() calls: the
 * unfinished line, whether it overflowed, and a trailing CR. feed() hands each finished line to
 * the handler, finish() flushes the last one, and reset() clears the state.
 */
#include "ftp/linesplitter.h"

#include <cstring>

namespace Ftp {

LineSplitter::LineSplitter(qsizetype maxLineLength)
    : m_maxLineLength(maxLineLength)
{}

void LineSplitter::feed(QByteArrayView data, const LineHandler &onLine)
{
    const char *p = data.data();
    const char *end = p + data.size();
    // A CR that ended the last chunk may have its LF first in this one; skipping it keeps a split
    // CR LF from yielding an extra empty line.
    if (m_afterCr && p < end) {
        m_afterCr = false;
        if (*p == '\n')
            ++p;
    }
    while (p < end) {
        // memchr for LF runs at memory speed; a lone CR is rare, look for it only up to the LF.
        const char *lf = static_cast<const char *>(std::memchr(p, '\n', end - p));
        const char *limit = lf ? lf : end;
        // Looking for CR only before the LF makes the earlier one end the line: "a\rb\n" gives
        // "a", then "b".
        const char *cr = static_cast<const char *>(std::memchr(p, '\r', limit - p));
        const char *lineEnd = cr ? cr : lf;
        if (!lineEnd) {
            appendPartial(QByteArrayView(p, end - p));
            return;
        }
        // No stored piece, so the line is handed over straight from the chunk, cut to the maximum,
        // without copying.
        if (m_partial.isEmpty() && !m_overflow) {
            onLine(QByteArrayView(p, qMin<qsizetype>(lineEnd - p, m_maxLineLength)));
        } else {
            appendPartial(QByteArrayView(p, lineEnd - p));
            onLine(m_partial);
            m_partial.clear();
            m_overflow = false;
        }
        p = lineEnd + 1;
        // CR LF consumes both bytes; a CR as the chunk's last byte defers the check to the next
        // feed().
        if (*lineEnd == '\r') {
            if (p == end)
                m_afterCr = true;
            else if (*p == '\n')
                ++p;
        }
    }
}

void LineSplitter::finish(const LineHandler &onLine)
{
    if (hasPartialLine())
        onLine(m_partial);
    reset();
}

void LineSplitter::reset()
{
    m_partial.clear();
    m_afterCr = false;
    m_overflow = false;
}

void LineSplitter::appendPartial(QByteArrayView piece)
{
    const qsizetype room = m_maxLineLength - m_partial.size();
    if (piece.size() > room) {
        // Example: maximum 10, 8 bytes stored, piece of 5: 2 bytes are kept and m_overflow is set.
        piece = piece.first(qMax<qsizetype>(room, 0));
        m_overflow = true;
    }
    m_partial.append(piece);
}

} // namespace Ftp
