// libFuzzer target: the input is what a box sends over Telnet, cut into reads of varying size.
// It goes the way of the main window: the codec takes the commands out, the output scanner
// makes the log text, the terminal screen shows the rest. Checked: nothing crashes, the log
// never gets an over-long line, the screen stays within its size and back-scroll.

#include "telnet/outputscanner.h"
#include "telnet/telnetcodec.h"
#include "telnet/terminalscreen.h"

#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte seeds the read sizes, so the same bytes are also tried cut elsewhere.
    quint32 seed = data[0];
    const QByteArray input(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);

    Telnet::TelnetCodec codec;
    Telnet::OutputScanner scanner;
    scanner.startCommand();
    Telnet::TerminalScreen screen;
    qsizetype answered = 0;
    screen.setWriteToPty([&answered](const QByteArray &bytes) { answered += bytes.size(); });
    qsizetype replied = 0;
    qsizetype line = 0;

    for (qsizetype pos = 0; pos < input.size();) {
        seed = seed * 1103515245u + 12345u;
        const qsizetype length = std::min<qsizetype>(input.size() - pos, 1 + (seed >> 16) % 300);
        QByteArray reply;
        const QByteArray text = codec.decode(input.mid(pos, length), reply);
        pos += length;
        replied += reply.size();

        const Telnet::OutputScanner::Result result = scanner.feed(text);
        for (const QChar c : result.logText) {
            line = c == u'\n' ? 0 : line + 1;
            require(line <= Telnet::OutputScanner::maxLogLine, "log line bounded");
        }
        if (seed & 0x100) {
            scanner.MtdScanActive = true;
            scanner.scanMtd(text);
        }
        screen.dataFromPty(text);
    }

    // Each command of three bytes is answered once at most, a subnegotiation with a few bytes.
    require(replied <= 4 * input.size() + 32, "replies bounded by the input");
    require(answered <= 64 * input.size() + 64, "terminal answers bounded by the input");
    const QPoint cursor = screen.cursorPosition();
    require(cursor.x() >= 0 && cursor.x() <= screen.columns(), "cursor column");
    require(cursor.y() >= 0 && cursor.y() < screen.rows(), "cursor row");
    require(screen.scrollbackCount() <= screen.scrollbackLimit(), "back-scroll bounded");
    require(screen.title().size() <= input.size(), "title from the input");
    for (int row = -screen.scrollbackCount(); row < screen.rows(); ++row)
        require(screen.lineText(row).size() <= 4 * screen.columns(), "row text bounded");
    return 0;
}
