#pragma once

#include <QByteArray>
#include <QString>

namespace Telnet {

// Looks at every chunk the box's shell sends: the end marker that the command runner has the
// box echo after each command, "? (y,n)" questions, and the partition table of /proc/mtd
// (lines such as: mtd1: 00040000 00020000 "Korvex squashfs"). Texts cut between two chunks
// are found as well.
class OutputScanner
{
public:
    static constexpr char endMarker[] = ">>> DONE <<<";
    static constexpr char yesNoQuestion[] = "? (y,n)";

    struct Result
    {
        bool commandDone = false;  // the marker came, followed by the line end
        bool answerPrompt = false; // a "? (y,n)" question to answer with "y" LF
        QString logText;           // the chunk for the log memos
    };

    // The runner's line as it goes out: the marker echo appended, then one LF.
    static QString withEndMarker(const QString &line);
    static QByteArray commandBytes(const QString &line);

    // Arms the marker and the automatic answer; the runner calls it before it sends a line.
    // Both stay armed for the rest of the run.
    void startCommand();
    Result feed(const QByteArray &chunk);
    // The partition scan, for the chunks the window lets it see; a line cut between two
    // chunks is scanned once it is complete.
    void scanMtd(const QByteArray &chunk);

    // Named as the main window's shared flags: empty, false or -1 at start.
    QByteArray CommandEndMarker;
    bool AnswerPrompts = false;
    bool MtdScanActive = false;
    int MtdCramfs = -1;
    int MtdSquashfs = -1;
    int MtdJffs2 = -1;
    int MtdWholeFlash = -1;

    // A line of the log text is broken after this many bytes, so that a box sending megabytes
    // without a line end never hands the memos one line they choke on.
    static constexpr int maxLogLine = 1024;
    // An escape sequence (a colour, a window title) without its end after this many bytes was
    // none: what follows is text again, so a lost terminator cannot silence the log.
    static constexpr int maxSequenceLength = 1024;

private:
    // Where the log filter stands between two chunks: nothing of a sequence is kept, only this.
    enum class LogState { Text, Escape, Charset, Csi, Osc, OscEscape };

    void scanMtdText(const QByteArray &text);
    QString toLogText(const QByteArray &chunk);

    QByteArray m_markerTail;
    QByteArray m_questionTail;
    QByteArray m_mtdPending;
    LogState m_logState = LogState::Text;
    int m_sequenceLength = 0;
    int m_lineLength = 0;
    bool m_leadBytePending = false; // 0xC3 ended the last chunk; its letter comes next
};

} // namespace Telnet
