// By hand: the USB backup's tar output of N archive entries through the Tools log and the
// capture the area's checks read, at N and 2N entries; the time at 2N should stay within
// 2.3 times the time at N.
// Usage: bench_tools [entries, default 20000]

#include "app/boundedlog.h"
#include "tools/toolsarea.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <cstdio>

namespace {

double run(int entries)
{
    bool connected = false, busy = false, abort = false, dirty = false;
    ToolsArea *area = nullptr;
    ToolsArea::Dependencies deps;
    deps.state = {&connected, &busy, &abort, &dirty};
    // The box answers with one verbose tar line per entry, in Telnet-sized chunks.
    deps.runCommand = [&](const QString &line) {
        QString chunk;
        for (int i = 0; i < entries; ++i) {
            chunk += QStringLiteral("mnt/usb/ordner%1/bild_%2.jpg\r\n").arg(i / 100).arg(i);
            if (chunk.size() > 1400) {
                area->boxOutput(chunk, true);
                chunk.clear();
            }
        }
        area->boxOutput(chunk + QStringLiteral("KVX-RC=0\r\n"), true);
        return !line.isEmpty();
    };
    ToolsArea tools(deps);
    area = &tools;
    LimitLogLines(tools.memo(), 5000);
    QElapsedTimer clock;
    clock.start();
    tools.BackupUSBstartClick();
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 20000;
    run(1000); // warm-up
    const double once = run(entries);
    const double twice = run(2 * entries);
    std::printf("USB backup output: %d entries %.1f ms, %d entries %.1f ms, ratio %.2f\n", entries,
                once, 2 * entries, twice, twice / once);
    return 0;
}
