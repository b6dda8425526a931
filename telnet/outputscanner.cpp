#include "outputscanner.h"

#include "textconv.h"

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
    // A sequence or a two-byte letter cut at the chunk's end waits for the next chunk.
    const QByteArray text = m_logPending + chunk;
    m_logPending.clear();
    QByteArray plain;
    plain.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text.at(i));
        if (byte == 0x1b) {
            if (i + 1 >= text.size()) {
                m_logPending = text.mid(i);
                break;
            }
            const char kind = text.at(i + 1);
            qsizetype end = -1;
            if (kind == '[') { // CSI: parameters, then a final byte 0x40..0x7e
                for (qsizetype j = i + 2; j < text.size(); ++j) {
                    const auto c = static_cast<unsigned char>(text.at(j));
                    if (c >= 0x40 && c <= 0x7e) {
                        end = j + 1;
                        break;
                    }
                }
            } else if (kind == ']') { // OSC: up to BEL or ESC backslash
                for (qsizetype j = i + 2; j < text.size(); ++j) {
                    if (text.at(j) == '\a') {
                        end = j + 1;
                        break;
                    }
                    if (text.at(j) == '\x1b' && j + 1 < text.size() && text.at(j + 1) == '\\') {
                        end = j + 2;
                        break;
                    }
                }
            } else if (kind == '(' || kind == ')' || kind == '#') {
                end = i + 3 <= text.size() ? i + 3 : -1;
            } else {
                end = i + 2;
            }
            if (end < 0) {
                if (text.size() - i > 256) { // no end in sight: not a sequence after all
                    i += 1;
                    continue;
                }
                m_logPending = text.mid(i);
                break;
            }
            i = end;
            continue;
        }
        if (byte == 0xc3 && i + 1 >= text.size()) {
            m_logPending = text.mid(i);
            break;
        }
        if ((byte >= 0x20 && byte != 0x7f) || byte == '\n' || byte == '\t')
            plain.append(text.at(i));
        ++i;
    }
    return QString::fromLatin1(BoxTextToLocal(plain));
}
