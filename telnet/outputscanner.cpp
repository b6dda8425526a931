#include "telnet/outputscanner.h"

#include "app/textconv.h"

#include <utility>

namespace Telnet {

namespace {

// Longest partial line kept for the partition scan; a table line is far shorter.
constexpr int maxPendingLine = 4096;

bool startsWithNoCase(const QByteArray &text, qsizetype pos, const QByteArray &word)
{
    return text.size() - pos >= word.size()
           && text.mid(pos, word.size()).toLower() == word.toLower();
}

} // namespace

QString OutputScanner::withEndMarker(const QString &line)
{
    const QString echo = QStringLiteral(" echo \"%1\";").arg(QLatin1String(endMarker));
    if (line.endsWith(QLatin1Char(';')))
        return line + echo;
    return line + QLatin1Char(';') + echo;
}

QByteArray OutputScanner::commandBytes(const QString &line)
{
    return LocalTextToBox(withEndMarker(line).toLatin1()) + '\n';
}

void OutputScanner::startCommand()
{
    CommandEndMarker = endMarker;
    AnswerPrompts = true;
}

OutputScanner::Result OutputScanner::feed(const QByteArray &chunk)
{
    Result result;
    if (chunk.isEmpty())
        return result;

    // The shell echoes the typed line as well; there the marker is followed by '"'.
    // Only the echo command's own output puts CR right after it.
    // The bytes kept from the last chunk are one fewer than the text searched, so a marker
    // found already can never be whole again.
    const QByteArray markerText = m_markerTail + chunk;
    const QByteArray wanted = CommandEndMarker + '\r';
    result.commandDone = !CommandEndMarker.isEmpty() && markerText.contains(wanted);
    m_markerTail = markerText.right(qMax(wanted.size(), qsizetype(sizeof(endMarker))) - 1);

    const QByteArray question(yesNoQuestion);
    const QByteArray questionText = m_questionTail + chunk.toLower();
    result.answerPrompt = AnswerPrompts && questionText.contains(question);
    m_questionTail = questionText.right(question.size() - 1);

    if (!MtdScanActive)
        m_mtdPending.clear();
    result.logText = toLogText(chunk);
    return result;
}

void OutputScanner::scanMtd(const QByteArray &chunk)
{
    // The table is scanned line by line as it completes, not chunk by chunk.
    QByteArray text = m_mtdPending + chunk;
    const qsizetype lineEnd = qMax(text.lastIndexOf('\n'), text.lastIndexOf('\r'));
    if (lineEnd < 0) {
        m_mtdPending = text.right(maxPendingLine);
        return;
    }
    m_mtdPending = text.mid(lineEnd + 1).right(maxPendingLine);
    text.truncate(lineEnd + 1);
    scanMtdText(text);
}

void OutputScanner::scanMtdText(const QByteArray &text)
{
    // Finding "mtd" and "Korvex " is case-sensitive; the names after it are not.
    qsizetype pos = text.indexOf("mtd");
    while (pos >= 0) {
        pos += 3;
        int number = 0;
        while (pos < text.size() && text.at(pos) >= '0' && text.at(pos) <= '9') {
            if (number < 100000)
                number = number * 10 + (text.at(pos) - '0');
            ++pos;
        }
        pos = text.indexOf("Korvex ", pos);
        if (pos < 0)
            return;
        pos += 7;
        if (startsWithNoCase(text, pos, "cramfs"))
            MtdCramfs = number;
        else if (startsWithNoCase(text, pos, "Squash"))
            MtdSquashfs = number;
        else if (startsWithNoCase(text, pos, "jffs2"))
            MtdJffs2 = number;
        else if (startsWithNoCase(text, pos, "(w/o bootloader)"))
            MtdWholeFlash = number;
        pos = text.indexOf("mtd", pos);
    }
}

QString OutputScanner::toLogText(const QByteArray &chunk)
{
    // The memos want lines, not terminal control: escape sequences and CRs go, LF stays.
    // One pass over the chunk; a sequence cut at its end goes on in the next one.
    QByteArray plain;
    plain.reserve(chunk.size() + chunk.size() / maxLogLine + 2);
    bool afterLead = std::exchange(m_leadBytePending, false); // a letter must follow 0xC3
    if (afterLead)
        plain.append('\xc3');
    auto endSequence = [this] {
        m_logState = LogState::Text;
        m_sequenceLength = 0;
    };
    for (const char ch : chunk) {
        const auto byte = static_cast<unsigned char>(ch);
        if (m_logState != LogState::Text && ++m_sequenceLength > maxSequenceLength)
            endSequence(); // and this byte is text
        switch (m_logState) {
        case LogState::Text:
            break;
        case LogState::OscEscape:
            if (ch == '\\') {
                endSequence();
                continue;
            }
            // Not the terminator: a new sequence starts, as in the terminal itself.
            m_logState = LogState::Escape;
            m_sequenceLength = 0;
            [[fallthrough]];
        case LogState::Escape:
            if (ch == '[')
                m_logState = LogState::Csi;
            else if (ch == ']')
                m_logState = LogState::Osc;
            else if (ch == '(' || ch == ')' || ch == '#')
                m_logState = LogState::Charset;
            else
                endSequence();
            continue;
        case LogState::Charset:
            endSequence();
            continue;
        case LogState::Csi: // parameters, then a final byte 0x40..0x7e
            if (byte >= 0x40 && byte <= 0x7e)
                endSequence();
            continue;
        case LogState::Osc: // up to BEL or ESC backslash
            if (ch == '\a')
                endSequence();
            else if (byte == 0x1b)
                m_logState = LogState::OscEscape;
            continue;
        }
        if (byte == 0x1b) {
            m_logState = LogState::Escape;
            m_sequenceLength = 0;
            continue;
        }
        if ((byte < 0x20 && ch != '\n' && ch != '\t') || byte == 0x7f)
            continue;
        if (ch == '\n') {
            m_lineLength = 0;
        } else if (m_lineLength >= maxLogLine && !afterLead) {
            plain.append('\n');
            m_lineLength = 0;
        }
        afterLead = !afterLead && byte == 0xc3;
        plain.append(ch);
        if (ch != '\n')
            ++m_lineLength;
    }
    if (afterLead) {
        plain.chop(1);
        m_leadBytePending = true;
    }
    return QString::fromLatin1(BoxTextToLocal(plain));
}

} // namespace Telnet
