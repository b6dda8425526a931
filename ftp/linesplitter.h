#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace Ftp {

// Cuts a byte stream that arrives in chunks (control replies, LIST data) into lines. A line ends
// at CR LF, LF or a lone CR; the line end is not part of the line. Each byte is looked at once,
// so a listing of tens of thousands of lines costs no more than reading it.
class LineSplitter
{
public:
    using LineHandler = std::function<void(QByteArrayView line)>;

    // A line longer than `maxLineLength` keeps its first `maxLineLength` bytes; the rest up to
    // the line end is dropped, so a peer that never sends a line end cannot fill the memory.
    explicit LineSplitter(qsizetype maxLineLength = 64 * 1024);

    void feed(QByteArrayView data, const LineHandler &onLine);
    // The end of the stream: a last line without line end is handed over as well.
    void finish(const LineHandler &onLine);
    void reset();

    bool hasPartialLine() const { return !m_partial.isEmpty() || m_overflow; }

private:
    void appendPartial(QByteArrayView piece);

    QByteArray m_partial;
    qsizetype m_maxLineLength;
    bool m_afterCr = false; // the last chunk ended in CR: an LF first in the next one belongs to it
    bool m_overflow = false;
};

} // namespace Ftp
